// The gallery's rows are data: which registered declaration (or class) each shows
// and the step that shows it. Calls go through runSteps, as "qvxhost run" makes
// them, so the gallery has no code of its own for any method either.
#include "host/gallery.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "host/internal.h"
#include "host/picture_files.h"
#include "host/progress.h"
#include "host/run_command.h"
#include "host/test_card.h"
#include "pixels/cpu_level.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace subhost {
namespace {

using detail::lower;
using detail::trim;

const char* const kDisplay = "Needs a display; without one it makes no picture.";
const char* const kQuickTime = "Reads QuickDraw picture data (here card.pict, the test card written as a "
                               "QuickDraw picture file): through QuickTime for Windows where it is installed, "
                               "else through the plugin's own decoder.";
const char* const kKeptForOlderPrograms = "Kept for older programs: it always answers Nil.";

// The rows name files that writeInputs puts beside the results: card.bmp (the test
// card), companion.bmp (the card upside down, its channels turned round), mask.bmp
// (a soft round mask), curve-up.lut and curve-down.lut (256-byte channel tables) and
// warm.cube (a colour grade), card.pict (the test card as a QuickDraw picture).
// card.ppic is written by a row itself.

const std::vector<GalleryRow> kRows = {
    // Picture methods, in registration order.
    {"ChangeBrightnessAbsoluteQVX(r as integer, g as integer, b as integer) as boolean",
     "ChangeBrightnessAbsoluteQVX(60, 0, -60)", ""},
    {"ChangeBrightnessLinearQVX(r as double, g as double, b as double) as boolean",
     "ChangeBrightnessLinearQVX(-60, 0, 90)", ""},
    {"ChangeBrightnessAbsoluteQVX(x as integer) as boolean", "ChangeBrightnessAbsoluteQVX(-70)", ""},
    {"ChangeBrightnessLinearQVX(x as double) as boolean", "ChangeBrightnessLinearQVX(100)", ""},
    {"ChangeCustomQVX(a as double, b as double) as boolean", "ChangeCustomQVX(-1, 255)", ""},
    {"ChangeContrastQVX(x as double) as boolean", "ChangeContrastQVX(0.8)", ""},
    {"ChangeContrastQVX(xr as double, xg as double, xb as double) as boolean", "ChangeContrastQVX(1, -0.5, 0)", ""},
    {"PaletteQVX as PaletteQVX", "PaletteQVX", "A 32-bit picture has no palette of its own."},
    {"DataTypeQVX as integer", "DataTypeQVX", ""},
    {"DataHandleQVX as integer", "DataHandleQVX", "The handle is an address: it differs from run to run."},
    {"MakeHBITMAPQVX as integer", "MakeHBITMAPQVX",
     "A Windows device bitmap; other systems have none and answer 0."},
    {"InvertQVX(left as integer,top as integer,width as integer,height as integer) as boolean",
     "InvertQVX(100, 100, 220, 140)", ""},
    {"Rotate90QVX as picture", "Rotate90QVX", ""},
    {"Rotate180QVX as picture", "Rotate180QVX", ""},
    {"Rotate270QVX as picture", "Rotate270QVX", ""},
    {"RotateQVX(angle as double,background as color) as picture", "RotateQVX(30, &hFFFFFF)", ""},
    {"VMirrorQVX as picture", "VMirrorQVX", ""},
    {"HMirrorQVX as picture", "HMirrorQVX", ""},
    {"CloneQVX as picture", "CloneQVX", ""},
    {"BitmapQVX as picture", "BitmapQVX", "The card is 32-bit already, so the same picture comes back."},
    {"EmbededMaskQVX(swap as boolean) as picture", "EmbededMaskQVX(false)",
     "The card's spare bytes are all 0, so its mask is black; assigning a picture sets the mask from its red."},
    {"PicHandleQVX as picture", "PicHandleQVX", kKeptForOlderPrograms},
    {"PicHandleDataQVX as string", "PicHandleDataQVX > handle.pict", kKeptForOlderPrograms},
    {"CountColorQVX(col as color) as integer", "CountColorQVX(&hFF0000)", ""},
    {"CountColorsQVX(byref red as memoryblock, byref blue as memoryblock, byref green as memoryblock, "
     "byref count as integer)",
     "CountColorsQVX(Nil, Nil, Nil, 0)", "Three new histograms of 256 counters each."},
    {"TransformColorsQVX(red as memoryblock, blue as memoryblock, green as memoryblock, byref count as integer)",
     "TransformColorsQVX(curve-up.lut, curve-down.lut, curve-up.lut, 0)",
     "curve-up.lut lifts the shadows, curve-down.lut darkens them (256 bytes each)."},
    {"CombinePicturesQVX(red as picture, blue as picture, green as picture) as boolean",
     "CombinePicturesQVX(card.bmp, companion.bmp, mask.bmp)",
     "Red from the card, blue from companion.bmp, green from mask.bmp."},
    {"BlendQVX(source as picture, sourcepercent as double, dest as picture, destpercent as double) as boolean",
     "BlendQVX(companion.bmp, 0.5, card.bmp, 0.5)", ""},
    {"BlendWithMaskQVX(source as picture, dest as picture, mask as picture) as boolean",
     "BlendWithMaskQVX(companion.bmp, card.bmp, mask.bmp)", "Where mask.bmp is white, the card shows."},
    {"TintPictureQVX(GreyBase as color, SepiaBase as color) as boolean", "TintPictureQVX(&h4D961D, &hFFE0B0)", ""},
    // The graphics method, on the picture's graphics.
    {"PaintDesktopQVX", "PaintDesktopQVX", "Paints the Windows desktop into the picture; elsewhere it paints nothing."},
    // Global methods, in registration order.
    {"BuildPictureWithPicHandleDataQVX(data as string) as picture", "BuildPictureWithPicHandleDataQVX(card.pict)",
     kQuickTime},
    {"BuildPictureWithGWorldHandleQVX(handle as integer, ByPassOwernerShip as boolean) as picture",
     "BuildPictureWithGWorldHandleQVX(0, true)",
     "Needs an offscreen graphics world made by a host program; 0 stands for none."},
    {"GetScreenshotEnabledQVX as boolean", "GetScreenshotEnabledQVX", ""},
    {"SetScreenshotEnabledQVX(b as boolean)", "SetScreenshotEnabledQVX(true)", ""},
    {"ScreenshotDisplayQVX(index as integer) as picture", "ScreenshotDisplayQVX(0)", kDisplay},
    {"ScreenshotQVX as picture", "ScreenshotQVX", kDisplay},
    {"ScreenshotRectQVX(left as integer, top as integer, width as integer, height as integer) as picture",
     "ScreenshotRectQVX(0, 0, 320, 240)", kDisplay},
    {"NewGrayPaletteQVX as PaletteQVX", "NewGrayPaletteQVX", ""},
    {"NewWebPaletteQVX as PaletteQVX", "NewWebPaletteQVX", ""},
    {"NewRedPaletteQVX as PaletteQVX", "NewRedPaletteQVX", ""},
    {"NewGreenPaletteQVX as PaletteQVX", "NewGreenPaletteQVX", ""},
    {"NewBluePaletteQVX as PaletteQVX", "NewBluePaletteQVX", ""},
    {"NewSystemPaletteQVX as PaletteQVX", "NewSystemPaletteQVX", ""},
    {"NewWindowsPaletteQVX as PaletteQVX", "NewWindowsPaletteQVX", ""},
    {"NewPalmPaletteQVX as PaletteQVX", "NewPalmPaletteQVX", ""},
    {"NewPaletteQVX(count as integer) as PaletteQVX", "NewPaletteQVX(16)", ""},
    {"PicturetoBinaryStringQVX(p as picture) as string", "PicturetoBinaryStringQVX(current) > card.ppic", ""},
    {"BinaryStringtoPictureQVX(data as String) as Picture", "BinaryStringtoPictureQVX(card.ppic)",
     "Reads back what the row above wrote."},
    // Classes.
    {"class PictureSepiaQVX", "PictureSepiaQVX SepiaRed=40 SepiaGreen=20 SepiaBlue=-20", ""},
    {"class PictureConvolutionQVX",
     "PictureConvolutionQVX ValueCount=5 Ver(0)=0.0625 Ver(1)=0.25 Ver(2)=0.375 Ver(3)=0.25 Ver(4)=0.0625 "
     "Hor(0)=0.0625 Hor(1)=0.25 Hor(2)=0.375 Hor(3)=0.25 Hor(4)=0.0625 Run(7)",
     "A 5-tap binomial blur on all three channels."},
    {"class PictureLut3DQVX", "PictureLut3DQVX Table=warm.cube", "warm.cube: a 9-point warm grade."},
    {"class PaletteQVX",
     "PaletteQVX Count=4 Col(0)=&h000000 Col(1)=&hFF0000 Col(2)=&h00FF00 Col(3)=&h0000FF Col(2) NewPicture(160, 120)",
     "The palette's colours are not applied to the new picture."},
    {"class PictureMatrixQVX",
     "PictureMatrixQVX Matrix(2,2)=9 Matrix(1,1)=-1 Matrix(2,1)=-1 Matrix(3,1)=-1 Matrix(1,2)=-1 Matrix(3,2)=-1 "
     "Matrix(1,3)=-1 Matrix(2,3)=-1 Matrix(3,3)=-1",
     "Sharpening: the two-pixel frame is left as it was."},
    {"class PictureMatrix3DQVX",
     "PictureMatrix3DQVX Matrix(0,0)=0.393 Matrix(1,0)=0.769 Matrix(2,0)=0.189 Matrix(0,1)=0.349 Matrix(1,1)=0.686 "
     "Matrix(2,1)=0.168 Matrix(0,2)=0.272 Matrix(1,2)=0.534 Matrix(2,2)=0.131",
     ""},
    {"class PictureMinMaxQVX", "PictureMinMaxQVX FindAll(current)", ""},
};

// "class Name" for a class's row, else empty.
std::string classOf(const std::string& subject) {
    // Comparing at position 0 is valid for a text shorter than six characters too: it just doesn't
    // match. "class PaletteQVX" gives "PaletteQVX", and a method's declaration gives an empty
    // string.
    return subject.compare(0, 6, "class ") == 0 ? subject.substr(6) : "";
}

// The name a declaration, class subject or step calls.
std::string nameOf(const std::string& text) {
    std::string c = classOf(text);
    if (!c.empty()) return c;
    // Cuts at the first bracket or space, so "RotateQVX(30, &hFFFFFF)" gives RotateQVX and
    // "PictureSepiaQVX SepiaRed=40" gives PictureSepiaQVX. With neither present, find_first_of
    // answers npos and the whole text is the name.
    std::size_t end = text.find_first_of("( ");
    return trim(text.substr(0, end));
}

std::size_t parameterCount(const std::string& subject) {
    // A declaration without brackets, such as "Rotate90QVX as picture", counts as 0 without being
    // parsed.
    return subject.find('(') == std::string::npos ? 0 : parseDeclaration(subject).parameters.size();
}

// Registered subjects, each with the name a step calls it by.
struct Registered {
    std::map<std::string, std::string> declarations;  // subject -> name
    std::set<std::string> classes;
    std::set<std::string> makers;  // global methods that take no picture, by name in lower case
};

// Sorts the plugin's registration events into what galleryGaps compares with the rows and what
// writeGallery needs to tell global makers apart. Version and movie events match no branch and are
// passed over.
Registered registered(const Plugin& plugin) {
    Registered r;
    for (const RegistrationEvent& e : plugin.events) {
        if (e.kind == RegistrationEvent::Method) {
            Declaration d = parseDeclaration(e.method->declaration);
            // Keyed by the whole declaration and not by the name, so that the overloads of
            // ChangeContrastQVX stay two entries and each needs its own row.
            r.declarations[e.method->declaration] = d.name;
            // Looks at the parameters only, not at the result: BinaryStringtoPictureQVX returns a
            // picture but takes a string, so it is a maker, while PicturetoBinaryStringQVX takes a
            // picture and is not.
            bool takesPicture = false;
            for (const Parameter& p : d.parameters) takesPicture = takesPicture || p.type == Type::Picture;
            if (!takesPicture) r.makers.insert(lower(d.name));
        } else if (e.kind == RegistrationEvent::Extension) {
            // Extension methods are called on an existing object, so they join the declarations
            // but not the makers.
            for (uint32_t i = 0; i < e.classDefinition->methodCount; ++i) {
                const char* d = e.classDefinition->methods[i].declaration;
                r.declarations[d] = parseDeclaration(d).name;
            }
        } else if (e.kind == RegistrationEvent::Class) {
            // The prefix makes the entry equal to a row's subject, so galleryGaps can look up
            // either kind with the same string.
            r.classes.insert(std::string("class ") + e.classDefinition->name);
        }
    }
    return r;
}

// Fits text and double-quoted attribute values. An apostrophe passes through unchanged, so
// attributes built from escaped text must keep their double quotes.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Inputs the rows name, made here so that the gallery needs nothing but the plugin.
void writeInputs() {
    // All the names here are relative, so writeGallery has to enter the output directory before
    // calling this.
    auto bmp = [](const char* name, const Image& image) {
        std::vector<uint8_t> bytes = encodeBmp(image);
        writeFileBytes(name, std::string(bytes.begin(), bytes.end()));
    };
    bmp("card.bmp", testCard());
    bmp("companion.bmp", testCardCompanion());
    bmp("mask.bmp", testCardMask());
    // The page's "before" picture; the rows' steps read the BMP files instead.
    writePng("card.png", testCard());
    const std::vector<uint8_t> pict = encodePict(testCard());
    writeFileBytes("card.pict", std::string(pict.begin(), pict.end()));
    std::string up, down;
    // Both curves keep 0 and 255 and bend between them: entry 64 is 255 x sqrt(64 / 255), rounded
    // to 128, in the rising curve and 64 x 64 / 255 = 16 in the falling one. The cast through
    // uint8_t keeps values above 127 as the intended byte.
    for (int i = 0; i < 256; ++i) {
        up += static_cast<char>(static_cast<uint8_t>(std::lround(255 * std::sqrt(i / 255.0))));
        down += static_cast<char>(static_cast<uint8_t>(i * i / 255));
    }
    writeFileBytes("curve-up.lut", up);
    writeFileBytes("curve-down.lut", down);
    std::string cube = "TITLE \"warm\"\nLUT_3D_SIZE 9\n";
    // Blue is the outer loop and red the inner one because the format wants red's index to vary
    // fastest. The 9 x 9 x 9 points make 729 lines, and another loop order would swap the colour
    // axes.
    for (int b = 0; b < 9; ++b)
        for (int g = 0; g < 9; ++g)
            for (int r = 0; r < 9; ++r) {
                char line[80];
                // Only red needs the limit: at r = 7 it is 0.875 x 1.08 + 0.04 = 0.985, but at r =
                // 8 it would be 1.12. Green runs from 0.01 to 0.99 and blue from 0 to 0.8.
                std::snprintf(line, sizeof line, "%.4f %.4f %.4f\n", std::min(1.0, r / 8.0 * 1.08 + 0.04),
                              g / 8.0 * 0.98 + 0.01, b / 8.0 * 0.8);
                cube += line;
            }
    writeFileBytes("warm.cube", cube);
}

// Carries one row's outcome from runRow to htmlRow. A failed call can still have a picture, and an
// empty picture name with unchanged false means that a maker gave no new picture although the card
// was altered.
struct RowResult {
    bool failed = false;
    std::string message;             // the error, for a failed call
    StepsReport report;
    std::string picture;             // the result's file, or empty
    bool unchanged = false;          // the card came through untouched
    bool replaced = false;           // the call gave a new picture
};

// `madeFromNothing`: the row's call takes no picture; the card is still current
// for it, but only a picture the call makes is shown.
RowResult runRow(Plugin& plugin, const GalleryRow& row, const Image& card, bool madeFromNothing) {
    RowResult result;
    // Each row starts from a fresh copy of the card, so one row's changes can't reach the next.
    // What rows do pass on is files, such as card.ppic.
    Ref current(pictureFromImage(card));
    if (!current) throw std::runtime_error("the host could not make a picture for the test card");
    // Kept only to compare identities after the step; nothing is read through it.
    HostObject before = current.get();
    try {
        // The step works on current by reference and may put another picture in its place. The
        // report is filled in by reference too, so what was recorded before an exception is still
        // there for the page.
        runSteps(plugin, current, {row.step}, result.report);
    } catch (const std::exception& e) {
        // A failing call becomes part of its row, so the remaining rows still run.
        result.failed = true;
        result.message = e.what();
    }
    result.replaced = current.get() != before;
    if (!result.replaced) {
        // With the same object still current, only the pixels can tell whether the call did
        // anything. A card that came through equal, or one left over from a maker, gets no result
        // file.
        Image after = imageFromPicture(current);
        result.unchanged = after.pixels == card.pixels;
        if (madeFromNothing || result.unchanged) return result;
    }
    // Reached with a new picture, even one that equals the card, or with the card changed in
    // place, including by a call that then failed.
    result.picture = galleryPictureName(row);
    writePng(result.picture, imageFromPicture(current));
    return result;
}

// Builds the five cells in the order of writeGallery's header row: call, before, after, answer and
// time. Text from the row, the answers and the messages goes through escape first.
std::string htmlRow(const GalleryRow& row, const RowResult& r, bool madeFromNothing) {
    std::string name = galleryPictureName(row);
    // Drops the four characters of ".png", so "class-PaletteQVX.png" gives the row id
    // "class-PaletteQVX". The ids are distinct as long as the file names are.
    std::string anchor = name.substr(0, name.size() - 4);
    std::string html = "<tr id=\"" + escape(anchor) + "\"><td><code>" + escape(row.subject) + "</code><br>" +
                       "<code class=\"step\">" + escape(row.step) + "</code>";
    // A row without a note has an empty string there, not a null pointer, so reading its first
    // character is valid.
    if (*row.note) html += "<p class=\"note\">" + escape(row.note) + "</p>";
    html += "</td><td>" + std::string(madeFromNothing ? "<span class=\"none\">none: a global method</span>"
                                                      : "<img src=\"card.png\" alt=\"the test card\">") +
            "</td><td>";
    // The file decides first. A maker that left the card untouched must read "no picture", since
    // "picture unchanged" would suggest that it had worked on the card.
    if (!r.picture.empty())
        html += "<img src=\"" + escape(r.picture) + "\" alt=\"" + escape(anchor) + "\">";
    else if (r.unchanged && !madeFromNothing)
        html += "<span class=\"none\">picture unchanged</span>";
    else
        html += "<span class=\"none\">no picture</span>";
    html += "</td><td>";
    std::vector<std::string> lines = r.report.printed;
    // The last answer stands in only when the step printed nothing, so an answer already among the
    // printed lines isn't shown twice.
    if (lines.empty() && !r.failed && !r.report.lastAnswer.empty()) lines.push_back(r.report.lastAnswer);
    for (const std::string& line : lines) html += "<code>" + escape(line) + "</code><br>";
    // A step ending in "> file" wrote its answer to that file: "PicHandleDataQVX > handle.pict"
    // becomes a link to handle.pict. The link is relative, which works because index.html lies in
    // the same directory.
    std::size_t arrow = std::string(row.step).find('>');
    if (!r.failed && arrow != std::string::npos) {
        std::string file = trim(std::string(row.step).substr(arrow + 1));
        html += "wrote <a href=\"" + escape(file) + "\">" + escape(file) + "</a><br>";
    }
    // The words "a new picture" or "done" appear only if the cell would otherwise be empty: no
    // failure, no lines and no written file.
    if (r.failed) html += "<span class=\"failed\">" + escape(r.message) + "</span>";
    else if (lines.empty() && arrow == std::string::npos) html += r.replaced ? "a new picture" : "done";
    char time[32];
    // Seconds to milliseconds: 0.0125 becomes "12.50 ms".
    std::snprintf(time, sizeof time, "%.2f ms", r.report.secondsInCalls * 1000);
    return html + "</td><td class=\"time\">" + time + "</td></tr>\n";
}

// The rule for the fourth td is for the answer cell that htmlRow writes, so moving or adding a
// column there means changing the number here.
const char* const kPageHead = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>QVXPicturePlugin gallery</title>
<style>
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; }
td, th { border-top: 1px solid #ccc; padding: 6px 10px; vertical-align: top; text-align: left; }
img { max-width: 256px; max-height: 256px; display: block; border: 1px solid #ccc; }
td:nth-child(4) { min-width: 14em; max-width: 26em; overflow-wrap: anywhere; }
code { font-size: 0.9em; } code.step { color: #05507a; }
.note { font-size: 0.85em; color: #555; max-width: 26em; margin: 0.4em 0 0; }
.none { color: #777; font-style: italic; } .failed { color: #a00; }
td.time { white-space: nowrap; text-align: right; }
</style></head>
<body>
<h1>QVXPicturePlugin gallery</h1>
)";

// Marks the page with how many of its images loaded, for headless checks.
const char* const kPageTail = R"(</table>
<script>
window.addEventListener("load", function () {
  var loaded = 0;
  for (var i = 0; i < document.images.length; i++)
    if (document.images[i].complete && document.images[i].naturalWidth > 0) loaded++;
  document.body.setAttribute("data-images-loaded", loaded + "/" + document.images.length);
});
</script>
</body></html>
)";

// The processor's own name (CPUID's brand string), or "an unnamed processor".
std::string processorName() {
    std::string name;
#if defined(__i386__) || defined(__x86_64__)
    // Starts as zeros, so a processor without the brand-string leaves yields an empty text and the
    // fallback name.
    unsigned words[12] = {};
    unsigned highest = __get_cpuid_max(0x80000000, nullptr);
    // Each of the three leaves fills four registers of four bytes, 48 bytes in all, stored in the
    // order EAX, EBX, ECX, EDX in which the text reads. The highest extended leaf is checked first
    // because an unsupported one holds no text.
    if (highest >= 0x80000004)
        for (unsigned leaf = 0; leaf < 3; ++leaf)
            __get_cpuid(0x80000002 + leaf, &words[leaf * 4], &words[leaf * 4 + 1], &words[leaf * 4 + 2],
                        &words[leaf * 4 + 3]);
    // Taken by length because the text may fill all 48 bytes with no terminator. The next line
    // then cuts at the first zero, if there is one, and trims the padding spaces.
    name.assign(reinterpret_cast<const char*>(words), sizeof words);
    name = trim(name.substr(0, name.find('\0')));
#endif
    return name.empty() ? "an unnamed processor" : name;
}

// The machine's processor as the system lists it (Linux's /proc/cpuinfo), which
// differs from what CPUID answers where 32-bit programs run under an emulator.
std::string listedProcessorName() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    // Takes the first processor listed. Where the file doesn't exist the first read fails at once,
    // and the empty answer tells madeBy to rely on CPUID alone.
    while (std::getline(cpuinfo, line))
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
            return trim(line.substr(line.find(':') + 1));
    return "";
}

// What made the page, so that its times can be judged: the build, the plugin file,
// the kernels' level and the processor.
std::string madeBy(const Plugin& plugin) {
    std::string processor = processorName();
    std::string listed = listedProcessorName();
    // Both names are shown only when they disagree, as under an emulator; otherwise the line would
    // repeat itself.
    if (!listed.empty() && listed != processor) processor = listed + " (CPUID here: " + processor + ")";
    return "<p class=\"made\">Made by qvxhost " + escape(QVX_VERSION) + ", build " + escape(QVX_BUILD_NAME) +
           ", with the plugin <code>" + escape(plugin.path) + "</code>; kernels at " + CpuLevelName(KernelLevel()) +
           " level on " + escape(processor) + ".</p>\n";
}

}  // namespace

const std::vector<GalleryRow>& galleryRows() { return kRows; }

// The name depends on the whole table: a method name used by one row stands alone, as in
// Rotate90QVX.png, while overloads get their parameter count, as in ChangeContrastQVX-1.png and
// ChangeContrastQVX-3.png. Adding an overload's row therefore renames the file of the row that was
// there before.
std::string galleryPictureName(const GalleryRow& row) {
    std::string subject = row.subject;
    std::string name = nameOf(subject);
    if (!classOf(subject).empty()) return "class-" + name + ".png";
    // The row counts itself, so more than 1 means a real overload. Class rows are left out,
    // because their "class-" prefix already keeps PaletteQVX the class apart from PaletteQVX the
    // method.
    int sharing = 0;
    for (const GalleryRow& other : kRows)
        if (classOf(other.subject).empty() && nameOf(other.subject) == name) ++sharing;
    if (sharing > 1) name += "-" + std::to_string(parameterCount(subject));
    return name + ".png";
}

// Compares the table with the registration in both directions and returns one sentence per
// mismatch, so an empty list means that they agree. It makes no plugin calls.
std::vector<std::string> galleryGaps(const Plugin& plugin) {
    Registered r = registered(plugin);
    std::vector<std::string> gaps;
    std::set<std::string> shown;
    for (const GalleryRow& row : kRows) {
        std::string subject = row.subject;
        shown.insert(subject);
        bool known = r.declarations.count(subject) || r.classes.count(subject);
        if (!known) gaps.push_back("a row shows what is not registered: " + subject);
        // A row's step must call what its subject declares, or the page would show one method's
        // result under another's name. Case is ignored here, while the subject itself must match
        // the registered text exactly.
        std::string called = nameOf(row.step);
        std::string wanted = r.declarations.count(subject) ? r.declarations[subject] : nameOf(subject);
        if (lower(called) != lower(wanted)) gaps.push_back("the row for " + subject + " calls " + called);
    }
    for (const auto& d : r.declarations)
        if (!shown.count(d.first)) gaps.push_back("no gallery row for " + d.first);
    for (const std::string& c : r.classes)
        if (!shown.count(c)) gaps.push_back("no gallery row for " + c);
    // Two rows with one file name would overwrite each other's picture and share an id. Overloads
    // with equal parameter counts end up here, and so does a subject listed twice.
    std::set<std::string> files;
    for (const GalleryRow& row : kRows)
        if (!files.insert(galleryPictureName(row)).second) gaps.push_back("two rows write " + galleryPictureName(row));
    return gaps;
}

int writeGallery(Plugin& plugin, const std::string& dir) {
    namespace fs = std::filesystem;
    // An existing directory is no error here, so a gallery can be written over an earlier one.
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) throw std::runtime_error("cannot make " + dir + ": " + error.message());
    // Noted before the change of directory, as the way back is unknown afterwards.
    fs::path previous = fs::current_path();
    fs::current_path(dir, error);
    if (error) throw std::runtime_error("cannot enter " + dir + ": " + error.message());
    // Its destructor restores the working directory on every way out, exceptions included. It uses
    // the error_code form because an exception leaving a destructor during unwinding would end the
    // program.
    struct Back {
        fs::path to;
        ~Back() {
            std::error_code ignored;
            fs::current_path(to, ignored);
        }
    } back{previous};

    const Image card = testCard();
    // Has to follow the change of directory and precede the first row, whose steps open these
    // files by bare name.
    writeInputs();
    Registered r = registered(plugin);
    std::string rows;
    int failures = 0;
    Progress progress(static_cast<int>(kRows.size()));
    // Table order matters: the row that reads card.ppic depends on an earlier row having written
    // it.
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const GalleryRow& row = kRows[i];
        progress.at(static_cast<int>(i), row.step);
        // Looked up in lower case, as the makers were stored. The result steers both runRow's
        // choice of picture and htmlRow's "before" cell, so both must get the same value.
        bool madeFromNothing = r.makers.count(lower(nameOf(row.step))) != 0;
        RowResult result = runRow(plugin, row, card, madeFromNothing);
        failures += result.failed ? 1 : 0;
        rows += htmlRow(row, result, madeFromNothing);
    }
    // This text also opens the table and writes its header row, so it must come directly before
    // the rows; kPageTail closes the table.
    char summary[512];
    std::snprintf(summary, sizeof summary,
                  "<p>%zu calls of %s on a %dx%d test card, each as <code>qvxhost run card.png STEP</code> "
                  "would make it; %d of them answered with a failure (shown in red). Times are those spent "
                  "in the plugin's handlers, on this machine.</p>\n<table>\n<tr><th>call</th><th>before</th><th>after</th>"
                  "<th>what it answered</th><th>time</th></tr>\n",
                  kRows.size(), escape(plugin.path).c_str(), kTestCardWidth, kTestCardHeight, failures);
    // Written last, once the failures are counted and the pictures are on disk. An exception
    // earlier on leaves the row files without a new page.
    writeFileBytes("index.html", kPageHead + madeBy(plugin) + summary + rows + kPageTail);
    // Failed calls don't stop the page from being written; the caller learns of them only through
    // this count.
    return failures;
}

}  // namespace subhost
