// What the plugin registers, as a recording host sees it, against the complete
// lists the host expects: every call, entry for entry, in order, and nothing more.
#include <cstring>
#include <map>
#include <set>

#include "tests/support.h"

namespace {

// One row of a class's property table. A `field` of 0 is a real offset, so -1 is what sends
// expectClass to its check for accessor functions.
struct ExpectedProperty {
    const char* name;
    const char* type;
    int field;  // byte offset, or -1 for accessor functions
};

// One row of a method table. `setter` records only whether the registered row has a non-null
// setter pointer; expectMethods requires a handler either way.
struct ExpectedMethod {
    const char* declaration;
    bool setter;
};

// The whole expected shape of one class. Rows are matched by position, so both vectors must keep
// registration order, and `dataSize` must match exactly.
struct ExpectedClass {
    const char* name;
    uint32_t dataSize;
    std::vector<ExpectedProperty> properties;
    std::vector<ExpectedMethod> methods;
};

// Rows stand in registration order, not offset order: MaxX at 16 comes before MinX at 8. The six
// fields fill bytes 0 to 23, which is why a class that adds its own fields after them, such as
// PictureSepiaQVX, starts at 24.
const std::vector<ExpectedProperty> kFrame = {
    {"SourcePicture", "Picture", 0}, {"DestinationPicture", "Picture", 4}, {"MaxX", "Integer", 16},
    {"MinX", "Integer", 8},          {"MaxY", "Integer", 20},              {"MinY", "Integer", 12},
};

// Joins the shared frame rows with a class's own rows, keeping the order inside each group. By
// default the frame comes first, so PictureSepiaQVX gets its six frame rows and then its six own.
std::vector<ExpectedProperty> frameAnd(std::vector<ExpectedProperty> more, bool moreFirst = false) {
    std::vector<ExpectedProperty> all = moreFirst ? more : kFrame;
    // Both iterators must come from the same vector, so the two conditions have to choose alike;
    // the group appended here is the one that the line above did not copy.
    all.insert(all.end(), moreFirst ? kFrame.begin() : more.begin(), moreFirst ? kFrame.end() : more.end());
    return all;
}

// The classes registered before the extensions, in the order of their calls. The list is built on
// the first call and returned by reference afterwards.
const std::vector<ExpectedClass>& leadingClasses() {
    // Two classes spell their rows out instead of using kFrame. PictureConvolutionQVX has
    // ValueCount at offset 8, where the frame has MinX, and PictureMatrixQVX has Displacement and
    // ScaleFactor between the picture rows and the bounds.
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

// Kept apart from leadingClasses because this class is registered last, after the global methods.
const ExpectedClass& minMaxClass() {
    static const ExpectedClass minMax = [] {
        ExpectedClass c{"PictureMinMaxQVX", 96, {}, {}};
        static const char* names[] = {"RedMaxX",   "RedMaxY",   "RedMax",   "RedMinX",   "RedMinY",   "RedMin",
                                      "GreenMaxX", "GreenMaxY", "GreenMax", "GreenMinX", "GreenMinY", "GreenMin",
                                      "BlueMaxX",  "BlueMaxY",  "BlueMax",  "BlueMinX",  "BlueMinY",  "BlueMin",
                                      "SumMaxX",   "SumMaxY",   "SumMax",   "SumMinX",   "SumMinY",   "SumMin"};
        // Each name's place gives its offset, as the fields are consecutive 4-byte integers:
        // BlueMax is entry 14, so it lies at 56. The last entry, 23, lies at 92 and ends at 96,
        // which agrees with the data size above. Reordering the names therefore changes the
        // expected layout too.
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
        // Close follows the fifteen Find rows here, whereas most of the leading classes have it
        // first. Position counts, so it has to be added after the loop.
        c.methods.push_back({"Close", false});
        return c;
    }();
    return minMax;
}

// Declarations are compared character for character, so spelling, letter case and the spacing
// after commas must be kept exactly as registered. These entries are registered one call each,
// unlike the tables of a class or an extension.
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

// Forms that share a name are separate rows told apart here by position and full text. The two
// adjacent string literals of CountColorsQVX join into one declaration, so that is still a single
// row.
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

// Checks that `methods` are exactly `expected`: the same count, each row in its place.
void expectMethods(const MethodDefinition* methods, uint32_t count, const std::vector<ExpectedMethod>& expected,
                   const std::string& where) {
    // Stops before the loop when the counts differ, since `expected[i]` would otherwise be read
    // past its end. An ASSERT leaves only this helper; the calling test carries on with its next
    // check.
    ASSERT_EQ(count, expected.size()) << where;
    for (uint32_t i = 0; i < count; ++i) {
        const MethodDefinition& m = methods[i];
        // Must come before the checks below, which use the declaration as their failure message.
        ASSERT_NE(m.declaration, nullptr) << where << " #" << i;
        EXPECT_STREQ(m.declaration, expected[i].declaration) << where << " #" << i;
        EXPECT_NE(m.handler, nullptr) << m.declaration;
        // Compares presence, not identity: a setter where none is expected fails just as a missing
        // one does.
        EXPECT_EQ(m.setter != nullptr, expected[i].setter) << m.declaration;
    }
}

// Compares one registered class with its expected row by row. It leaves `dataOffset` out;
// ClassDataOffsetIsTheOneTheHostWrote covers that field.
void expectClass(const ClassDefinition* c, const ExpectedClass& expected) {
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(c->version, 6u);
    EXPECT_STREQ(c->name, expected.name);
    EXPECT_EQ(c->dataSize, expected.dataSize);
    EXPECT_NE(c->constructor, nullptr);
    EXPECT_NE(c->destructor, nullptr);
    EXPECT_EQ(c->reserved2, 0u);
    for (uint32_t word : c->reserved11) EXPECT_EQ(word, 0u);
    // Guards the indexing of `expected.properties` below. When the counts differ the function
    // returns here, so the methods of that class go unchecked as well.
    ASSERT_EQ(c->propertyCount, expected.properties.size());
    for (uint32_t i = 0; i < c->propertyCount; ++i) {
        const PropertyDefinition& p = c->properties[i];
        const ExpectedProperty& e = expected.properties[i];
        EXPECT_STREQ(p.name, e.name);
        EXPECT_STREQ(p.type, e.type) << e.name;
        // The OR is zero only if all five reserved words are zero, so one check covers them; a
        // failure shows the combined bits and not which word was set.
        EXPECT_EQ(p.reserved0 | p.reserved3 | p.reserved7[0] | p.reserved7[1] | p.reserved7[2], 0u) << e.name;
        // The comparison includes 0 because the first field of a class, such as SourcePicture,
        // really lies at offset 0.
        if (e.field >= 0) {
            // A direct field has the kDirectField marker in both slots in place of functions, and
            // `fieldOffset` says where the value lies within the class data.
            EXPECT_EQ(p.getter, kDirectField) << e.name;
            EXPECT_EQ(p.setter, kDirectField) << e.name;
            EXPECT_EQ(p.fieldOffset, static_cast<uint32_t>(e.field)) << e.name;
        } else {
            // An accessor property, such as ScaleFactor, needs real functions in both slots:
            // neither the marker nor null. Its offset goes unused and must be 0.
            EXPECT_NE(p.getter, kDirectField) << e.name;
            EXPECT_NE(p.getter, nullptr) << e.name;
            EXPECT_NE(p.setter, kDirectField) << e.name;
            EXPECT_NE(p.setter, nullptr) << e.name;
            EXPECT_EQ(p.fieldOffset, 0u) << e.name;
        }
    }
    expectMethods(c->methods, c->methodCount, expected.methods, expected.name);
}

// An extension adds methods to a type that exists already, so it must have no data, constructor,
// destructor or properties. Its `dataOffset` stays 0, while a class's must be nonzero.
void expectExtension(const ClassDefinition* c, const char* name, const std::vector<ExpectedMethod>& methods) {
    SCOPED_TRACE(name);
    EXPECT_EQ(c->version, 6u);
    EXPECT_STREQ(c->name, name);
    EXPECT_EQ(c->dataSize, 0u);
    EXPECT_EQ(c->dataOffset, 0u);
    EXPECT_EQ(c->constructor, nullptr);
    EXPECT_EQ(c->destructor, nullptr);
    EXPECT_EQ(c->propertyCount, 0u);
    expectMethods(c->methods, c->methodCount, methods, name);
}

using Event = subhost::RegistrationEvent;

// One registration call as a line, for comparing whole sequences.
std::string describe(const Event& e) {
    // The kind decides which member of the event is read: `classDefinition` for classes and
    // extensions, `method` for a method, `version` for the version call. The prefixes keep a class
    // and an extension of the same name apart.
    switch (e.kind) {
    case Event::Version: return "RegisterPluginVersion(" + std::to_string(e.version) + ")";
    case Event::EnterMovies: return "REALenterMovies()";
    case Event::Class: return std::string("class ") + e.classDefinition->name;
    case Event::Extension: return std::string("extension ") + e.classDefinition->name;
    case Event::Method: return std::string("method ") + e.method->declaration;
    }
    // Reached only by a kind outside the cases above; the result equals no expected line, so the
    // sequence comparison fails.
    return "?";
}

class Registration : public HostTest {};

// Works in two passes: the order of the calls is compared as text first, then each definition in
// detail. The second pass indexes `events` by position and relies on the first having proved their
// number and kinds.
TEST_F(Registration, SequenceMatchesTheHostsListsEntryForEntry) {
    // The lists themselves: 18 global methods, 30 on Picture, 1 on graphics, 7 classes.
    ASSERT_EQ(kGlobalMethods.size(), 18u);
    ASSERT_EQ(kPictureMethods.size(), 30u);
    ASSERT_EQ(kGraphicsMethods.size(), 1u);
    ASSERT_EQ(leadingClasses().size(), 6u);

    std::vector<std::string> expected = {"RegisterPluginVersion(6)", "REALenterMovies()"};
    for (const ExpectedClass& c : leadingClasses()) expected.push_back(std::string("class ") + c.name);
    expected.push_back("extension graphics");
    expected.push_back("extension Picture");
    for (const ExpectedMethod& m : kGlobalMethods) expected.push_back(std::string("method ") + m.declaration);
    expected.push_back(std::string("class ") + minMaxClass().name);

    const std::vector<Event>& events = plugin().events;
    std::vector<std::string> seen;
    for (const Event& e : events) seen.push_back(describe(e));
    // Finds the first mismatch for the failure message only. The loop stops at the end of the
    // shorter list, and the message then prints "none" for that side: if just the last call were
    // absent, `first` would be 28.
    std::size_t first = 0;
    while (first < seen.size() && first < expected.size() && seen[first] == expected[first]) ++first;
    ASSERT_EQ(seen, expected) << "first difference at call " << first << ": "
                              << (first < seen.size() ? seen[first] : "none") << ", expected "
                              << (first < expected.size() ? expected[first] : "none");
    // The first two events are the version and movies calls. The other 27 are 7 classes, 2
    // extensions and 18 global methods.
    EXPECT_EQ(seen.size() - 2, 27u) << "calls to the three registration entry points";

    // Each definition, row for row.
    std::size_t i = 2;
    // `i` starts past the two opening calls and moves through the events in step with the lists: 2
    // to 7 are the leading classes, 8 and 9 the extensions, 10 to 27 the global methods, and 28
    // the last class.
    for (const ExpectedClass& c : leadingClasses()) expectClass(events[i++].classDefinition, c);
    expectExtension(events[i++].classDefinition, "graphics", kGraphicsMethods);
    expectExtension(events[i++].classDefinition, "Picture", kPictureMethods);
    // expectMethods needs one contiguous array, but each global method arrives through its own
    // event, so the definitions are copied side by side first.
    std::vector<MethodDefinition> globals;
    for (std::size_t m = 0; m < kGlobalMethods.size(); ++m) globals.push_back(*events[i++].method);
    expectMethods(globals.data(), static_cast<uint32_t>(globals.size()), kGlobalMethods, "global");
    expectClass(events[i].classDefinition, minMaxClass());
}

TEST_F(Registration, OverloadedNamesAreSeparateEntriesWithTheirOwnParameters) {
    // Three names have two forms each, told apart by their parameter counts.
    const ClassDefinition* picture = plugin().findExtension("Picture");
    ASSERT_NE(picture, nullptr);
    std::map<std::string, std::set<std::size_t>> arities;
    for (uint32_t i = 0; i < picture->methodCount; ++i) {
        subhost::Declaration d = subhost::parseDeclaration(picture->methods[i].declaration);
        // `second` is false when this name already has a row with the same number of parameters,
        // which a caller could not tell apart by count. ChangeContrastQVX inserts 1 and then 3,
        // and both succeed.
        EXPECT_TRUE(arities[d.name].insert(d.parameters.size()).second) << "two rows for " << d.name;
    }
    std::map<std::string, std::set<std::size_t>> shared;
    // Drops the names with a single form, so the comparison below fails both when an overload is
    // missing and when a further name gains one.
    for (const auto& a : arities)
        if (a.second.size() > 1) shared.insert(a);
    const std::map<std::string, std::set<std::size_t>> expected = {
        {"ChangeBrightnessAbsoluteQVX", {1, 3}}, {"ChangeBrightnessLinearQVX", {1, 3}}, {"ChangeContrastQVX", {1, 3}}};
    EXPECT_EQ(shared, expected);
}

TEST_F(Registration, ClassDataOffsetIsTheOneTheHostWrote) {
    int classes = 0;
    for (const subhost::RegistrationEvent& e : plugin().events) {
        // Extensions must be skipped, as their data offset is 0 and they describe no class of
        // their own to instantiate.
        if (e.kind != subhost::RegistrationEvent::Class) continue;
        ++classes;
        const ClassDefinition* c = e.classDefinition;
        EXPECT_NE(c->dataOffset, 0u) << c->name;
        // A field the host writes directly reads back through the same offset.
        subhost::Ref instance(subhost::newInstance(c->name));
        ASSERT_TRUE(instance) << c->name;
        for (uint32_t p = 0; p < c->propertyCount; ++p) {
            // Only direct Integer fields are tried: accessor properties have no field offset to
            // read, and the 4-byte copy below fits an integer, not a picture reference.
            if (c->properties[p].getter != kDirectField || std::strcmp(c->properties[p].type, "Integer") != 0) continue;
            // The value differs for each property, so reading a neighbour's field by mistake shows
            // up. In PictureSepiaQVX, MaxX is property 2 and gets 12347, which must then be found
            // at `dataOffset` + 16.
            subhost::setProperty(instance, c->properties[p].name, 12345 + static_cast<int>(p));
            int32_t field;
            // The address is the instance plus the class's data offset plus the field's own
            // offset. Copying the bytes avoids reading the raw memory through a mismatched pointer
            // type.
            std::memcpy(&field, static_cast<uint8_t*>(instance.get()) + c->dataOffset + c->properties[p].fieldOffset, 4);
            EXPECT_EQ(field, 12345 + static_cast<int>(p)) << c->properties[p].name;
        }
    }
    // Proves that the loop really visited the six leading classes and the last one; with no class
    // events the checks above would pass without testing anything.
    EXPECT_EQ(classes, 7);
}

}  // namespace
