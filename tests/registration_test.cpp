// What the plugin registers, as a recording host sees it, against the complete
// lists the host expects. Families join the tables one by one, so whatever is
// registered must match these lists entry for entry and in order.
#include <cstring>
#include <map>
#include <set>

#include "tests/support.h"

namespace {

struct ExpectedProperty {
    const char* name;
    const char* type;
    int field;  // byte offset, or -1 for accessor functions
};

struct ExpectedMethod {
    const char* declaration;
    bool setter;
};

struct ExpectedClass {
    const char* name;
    uint32_t dataSize;
    std::vector<ExpectedProperty> properties;
    std::vector<ExpectedMethod> methods;
};

const std::vector<ExpectedProperty> kFrame = {
    {"SourcePicture", "Picture", 0}, {"DestinationPicture", "Picture", 4}, {"MaxX", "Integer", 16},
    {"MinX", "Integer", 8},          {"MaxY", "Integer", 20},              {"MinY", "Integer", 12},
};

std::vector<ExpectedProperty> frameAnd(std::vector<ExpectedProperty> more, bool moreFirst = false) {
    std::vector<ExpectedProperty> all = moreFirst ? more : kFrame;
    all.insert(all.end(), moreFirst ? kFrame.begin() : more.begin(), moreFirst ? kFrame.end() : more.end());
    return all;
}

const std::vector<ExpectedClass>& leadingClasses() {
    static const std::vector<ExpectedClass> classes = {
        {"PictureSepiaQVX", 64,
         frameAnd({{"SepiaRed", "Integer", 24}, {"SepiaGreen", "Integer", 28}, {"SepiaBlue", "Integer", 32},
                   {"FactorRed", "Double", -1}, {"FactorBlue", "Double", -1}, {"FactorGreen", "Double", -1}}),
         {{"Close", false}, {"Run as boolean", false}}},
        {"PictureConvolutionQVX", 336,
         {{"SourcePicture", "Picture", 0}, {"DestinationPicture", "Picture", 4}, {"ValueCount", "Integer", 8}},
         {{"Close", false},
          {"Run(channels as integer) as boolean", false},
          {"Ver(index as integer) as double", true},
          {"Hor(index as integer) as double", true}}},
        {"PictureLut3DQVX", 117936, kFrame,
         {{"Close", false},
          {"Run as boolean", false},
          {"Table(r as integer, g as integer, b as integer, x as integer) as double", true}}},
        {"PaletteQVX", 1032, {{"Count", "Integer", 0}},
         {{"Col(i as integer) as color", true},
          {"Mem as Memoryblock", false},
          {"CountColors as integer", false},
          {"Close", false},
          {"NewPicture(width as integer,height as integer) as picture", false}}},
        {"PictureMatrixQVX", 144,
         {{"SourcePicture", "Picture", 0}, {"DestinationPicture", "Picture", 4}, {"Displacement", "Integer", 24},
          {"ScaleFactor", "Double", -1}, {"MaxX", "Integer", 16}, {"MinX", "Integer", 8}, {"MaxY", "Integer", 20},
          {"MinY", "Integer", 12}},
         {{"Close", false},
          {"Run as boolean", false},
          {"RunRGB(red as boolean, green as boolean, blue as boolean) as boolean", false},
          {"Matrix(x as integer, y as integer) as integer", true}}},
        {"PictureMatrix3DQVX", 224, kFrame,
         {{"Close", false}, {"Run as boolean", false}, {"Matrix(x as integer, y as integer) as double", true}}},
    };
    return classes;
}

const ExpectedClass& minMaxClass() {
    static const ExpectedClass minMax = [] {
        ExpectedClass c{"PictureMinMaxQVX", 96, {}, {}};
        static const char* names[] = {"RedMaxX",   "RedMaxY",   "RedMax",   "RedMinX",   "RedMinY",   "RedMin",
                                      "GreenMaxX", "GreenMaxY", "GreenMax", "GreenMinX", "GreenMinY", "GreenMin",
                                      "BlueMaxX",  "BlueMaxY",  "BlueMax",  "BlueMinX",  "BlueMinY",  "BlueMin",
                                      "SumMaxX",   "SumMaxY",   "SumMax",   "SumMinX",   "SumMinY",   "SumMin"};
        for (int i = 0; i < 24; ++i) c.properties.push_back({names[i], "Integer", 4 * i});
        for (const char* m : {"FindAll(p as picture) as boolean", "FindRed(p as picture) as boolean",
                              "FindGreen(p as picture) as boolean", "FindBlue(p as picture) as boolean",
                              "FindSum(p as picture) as boolean", "FindMinRed(p as picture) as boolean",
                              "FindMinGreen(p as picture) as boolean", "FindMinBlue(p as picture) as boolean",
                              "FindMinSum(p as picture) as boolean", "FindMinAll(p as picture) as boolean",
                              "FindMaxRed(p as picture) as boolean", "FindMaxGreen(p as picture) as boolean",
                              "FindMaxBlue(p as picture) as boolean", "FindMaxSum(p as picture) as boolean",
                              "FindMaxAll(p as picture) as boolean"})
            c.methods.push_back({m, false});
        c.methods.push_back({"Close", false});
        return c;
    }();
    return minMax;
}

const std::vector<ExpectedMethod> kGlobalMethods = {
    {"BuildPictureWithPicHandleDataQVX(data as string) as picture", false},
    {"BuildPictureWithGWorldHandleQVX(handle as integer, ByPassOwernerShip as boolean) as picture", false},
    {"GetScreenshotEnabledQVX as boolean", false},
    {"SetScreenshotEnabledQVX(b as boolean)", false},
    {"ScreenshotDisplayQVX(index as integer) as picture", false},
    {"ScreenshotQVX as picture", false},
    {"ScreenshotRectQVX(left as integer, top as integer, width as integer, height as integer) as picture", false},
    {"NewGrayPaletteQVX as PaletteQVX", false},
    {"NewWebPaletteQVX as PaletteQVX", false},
    {"NewRedPaletteQVX as PaletteQVX", false},
    {"NewGreenPaletteQVX as PaletteQVX", false},
    {"NewBluePaletteQVX as PaletteQVX", false},
    {"NewSystemPaletteQVX as PaletteQVX", false},
    {"NewWindowsPaletteQVX as PaletteQVX", false},
    {"NewPalmPaletteQVX as PaletteQVX", false},
    {"NewPaletteQVX(count as integer) as PaletteQVX", false},
    {"BinaryStringtoPictureQVX(data as String) as Picture", false},
    {"PicturetoBinaryStringQVX(p as picture) as string", false},
};

const std::vector<ExpectedMethod> kGraphicsMethods = {{"PaintDesktopQVX", false}};

const std::vector<ExpectedMethod> kPictureMethods = {
    {"ChangeBrightnessAbsoluteQVX(r as integer, g as integer, b as integer) as boolean", false},
    {"ChangeBrightnessLinearQVX(r as double, g as double, b as double) as boolean", false},
    {"ChangeBrightnessAbsoluteQVX(x as integer) as boolean", false},
    {"ChangeBrightnessLinearQVX(x as double) as boolean", false},
    {"ChangeCustomQVX(a as double, b as double) as boolean", false},
    {"ChangeContrastQVX(x as double) as boolean", false},
    {"ChangeContrastQVX(xr as double, xg as double, xb as double) as boolean", false},
    {"PaletteQVX as PaletteQVX", true},
    {"DataTypeQVX as integer", false},
    {"DataHandleQVX as integer", false},
    {"MakeHBITMAPQVX as integer", false},
    {"InvertQVX(left as integer,top as integer,width as integer,height as integer) as boolean", false},
    {"Rotate90QVX as picture", false},
    {"Rotate180QVX as picture", false},
    {"Rotate270QVX as picture", false},
    {"RotateQVX(angle as double,background as color) as picture", false},
    {"VMirrorQVX as picture", false},
    {"HMirrorQVX as picture", false},
    {"CloneQVX as picture", false},
    {"BitmapQVX as picture", false},
    {"EmbededMaskQVX(swap as boolean) as picture", true},
    {"PicHandleQVX as picture", false},
    {"PicHandleDataQVX as string", false},
    {"CountColorQVX(col as color) as integer", false},
    {"CountColorsQVX(byref red as memoryblock, byref blue as memoryblock, byref green as memoryblock, byref count as "
     "integer)",
     false},
    {"TransformColorsQVX(red as memoryblock, blue as memoryblock, green as memoryblock, byref count as integer)", false},
    {"CombinePicturesQVX(red as picture, blue as picture, green as picture) as boolean", false},
    {"BlendQVX(source as picture, sourcepercent as double, dest as picture, destpercent as double) as boolean", false},
    {"BlendWithMaskQVX(source as picture, dest as picture, mask as picture) as boolean", false},
    {"TintPictureQVX(GreyBase as color, SepiaBase as color) as boolean", false},
};

// Checks that `methods` are, in order, a selection of `expected`, each row exact.
void expectMethodsInOrder(const MethodDefinition* methods, uint32_t count, const std::vector<ExpectedMethod>& expected,
                          const std::string& where) {
    std::size_t next = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const MethodDefinition& m = methods[i];
        ASSERT_NE(m.declaration, nullptr) << where;
        while (next < expected.size() && std::strcmp(expected[next].declaration, m.declaration) != 0) ++next;
        ASSERT_LT(next, expected.size()) << where << ": \"" << m.declaration << "\" is not expected here";
        EXPECT_NE(m.handler, nullptr) << m.declaration;
        EXPECT_EQ(m.setter != nullptr, expected[next].setter) << m.declaration;
        ++next;
    }
}

void expectClass(const ClassDefinition* c, const ExpectedClass& expected) {
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(c->version, 6u);
    EXPECT_STREQ(c->name, expected.name);
    EXPECT_EQ(c->dataSize, expected.dataSize);
    EXPECT_NE(c->constructor, nullptr);
    EXPECT_NE(c->destructor, nullptr);
    EXPECT_EQ(c->reserved2, 0u);
    for (uint32_t word : c->reserved11) EXPECT_EQ(word, 0u);
    ASSERT_EQ(c->propertyCount, expected.properties.size());
    for (uint32_t i = 0; i < c->propertyCount; ++i) {
        const PropertyDefinition& p = c->properties[i];
        const ExpectedProperty& e = expected.properties[i];
        EXPECT_STREQ(p.name, e.name);
        EXPECT_STREQ(p.type, e.type) << e.name;
        EXPECT_EQ(p.reserved0 | p.reserved3 | p.reserved7[0] | p.reserved7[1] | p.reserved7[2], 0u) << e.name;
        if (e.field >= 0) {
            EXPECT_EQ(p.getter, kDirectField) << e.name;
            EXPECT_EQ(p.setter, kDirectField) << e.name;
            EXPECT_EQ(p.fieldOffset, static_cast<uint32_t>(e.field)) << e.name;
        } else {
            EXPECT_NE(p.getter, kDirectField) << e.name;
            EXPECT_NE(p.getter, nullptr) << e.name;
            EXPECT_NE(p.setter, kDirectField) << e.name;
            EXPECT_NE(p.setter, nullptr) << e.name;
            EXPECT_EQ(p.fieldOffset, 0u) << e.name;
        }
    }
    ASSERT_EQ(c->methodCount, expected.methods.size());
    for (uint32_t i = 0; i < c->methodCount; ++i) {
        EXPECT_STREQ(c->methods[i].declaration, expected.methods[i].declaration);
        EXPECT_NE(c->methods[i].handler, nullptr);
        EXPECT_EQ(c->methods[i].setter != nullptr, expected.methods[i].setter) << expected.methods[i].declaration;
    }
}

class Registration : public HostTest {};

TEST_F(Registration, SequenceMatchesTheHostsListsEntryForEntry) {
    const std::vector<subhost::RegistrationEvent>& events = plugin().events;
    using E = subhost::RegistrationEvent;
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0].kind, E::Version);
    EXPECT_EQ(events[0].version, 6);
    EXPECT_EQ(events[1].kind, E::EnterMovies);

    std::size_t i = 2, nextClass = 0;
    for (; i < events.size() && events[i].kind == E::Class; ++i) {
        while (nextClass < leadingClasses().size() &&
               std::strcmp(leadingClasses()[nextClass].name, events[i].classDefinition->name) != 0)
            ++nextClass;
        ASSERT_LT(nextClass, leadingClasses().size()) << events[i].classDefinition->name << " out of order";
        expectClass(events[i].classDefinition, leadingClasses()[nextClass++]);
    }

    ASSERT_LT(i + 1, events.size());
    ASSERT_EQ(events[i].kind, E::Extension);
    const ClassDefinition* graphics = events[i].classDefinition;
    EXPECT_STREQ(graphics->name, "graphics");
    ASSERT_EQ(events[i + 1].kind, E::Extension);
    const ClassDefinition* picture = events[i + 1].classDefinition;
    EXPECT_STREQ(picture->name, "Picture");
    for (const ClassDefinition* extension : {graphics, picture}) {
        EXPECT_EQ(extension->version, 6u);
        EXPECT_EQ(extension->dataSize, 0u);
        EXPECT_EQ(extension->dataOffset, 0u);
        EXPECT_EQ(extension->constructor, nullptr);
        EXPECT_EQ(extension->destructor, nullptr);
        EXPECT_EQ(extension->propertyCount, 0u);
    }
    expectMethodsInOrder(graphics->methods, graphics->methodCount, kGraphicsMethods, "graphics");
    expectMethodsInOrder(picture->methods, picture->methodCount, kPictureMethods, "Picture");
    i += 2;

    std::vector<MethodDefinition> globals;
    for (; i < events.size() && events[i].kind == E::Method; ++i) globals.push_back(*events[i].method);
    expectMethodsInOrder(globals.data(), static_cast<uint32_t>(globals.size()), kGlobalMethods, "global");

    if (i < events.size()) {
        ASSERT_EQ(events[i].kind, E::Class);
        expectClass(events[i].classDefinition, minMaxClass());
        ++i;
    }
    EXPECT_EQ(i, events.size()) << "registration calls after the last expected one";
}

TEST_F(Registration, OverloadedNamesAreSeparateEntriesWithTheirOwnParameters) {
    // Where both forms of an overloaded method are registered, each is its own row.
    const ClassDefinition* picture = plugin().findExtension("Picture");
    ASSERT_NE(picture, nullptr);
    std::map<std::string, std::set<std::size_t>> arities;
    for (uint32_t i = 0; i < picture->methodCount; ++i) {
        subhost::Declaration d = subhost::parseDeclaration(picture->methods[i].declaration);
        EXPECT_TRUE(arities[d.name].insert(d.parameters.size()).second) << "two rows for " << d.name;
    }
    subhost::Declaration three = subhost::parseDeclaration(kPictureMethods[0].declaration);
    subhost::Declaration one = subhost::parseDeclaration(kPictureMethods[2].declaration);
    EXPECT_EQ(three.name, one.name);
    EXPECT_EQ(three.parameters.size(), 3u);
    EXPECT_EQ(one.parameters.size(), 1u);
}

TEST_F(Registration, ClassDataOffsetIsTheOneTheHostWrote) {
    int classes = 0;
    for (const subhost::RegistrationEvent& e : plugin().events) {
        if (e.kind != subhost::RegistrationEvent::Class) continue;
        ++classes;
        const ClassDefinition* c = e.classDefinition;
        EXPECT_NE(c->dataOffset, 0u) << c->name;
        // A field the host writes directly reads back through the same offset.
        subhost::Ref instance(subhost::newInstance(c->name));
        ASSERT_TRUE(instance) << c->name;
        for (uint32_t p = 0; p < c->propertyCount; ++p) {
            if (c->properties[p].getter != kDirectField || std::strcmp(c->properties[p].type, "Integer") != 0) continue;
            subhost::setProperty(instance, c->properties[p].name, 12345 + static_cast<int>(p));
            int32_t field;
            std::memcpy(&field, static_cast<uint8_t*>(instance.get()) + c->dataOffset + c->properties[p].fieldOffset, 4);
            EXPECT_EQ(field, 12345 + static_cast<int>(p)) << c->properties[p].name;
        }
    }
    if (classes == 0) GTEST_SKIP() << "no class registered yet";
}

}  // namespace
