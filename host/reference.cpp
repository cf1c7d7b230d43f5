// The reference page: its order and declarations come from the registration, its
// words from the table below; the gallery's picture names come from the gallery's
// rows, so that the page links to what "qvxhost gallery" writes.
#include "host/reference.h"

#include <map>
#include <set>

#include "host/gallery.h"

namespace subhost {
namespace {

// Builds the Markdown reference page by walking a plugin's registration events and joining each
// declaration with the words kept for it in this table. An entry is found by its subject: the full
// declaration for extension and global methods, "class" and the name for a class, "Class.member"
// for a member, and "*.member" for a member that classes share. Lookup finds the entries and
// remembers which were used, entryText and methods turn them into text, and referencePage puts the
// sections together. Whatever does not match, on either side, ends up as a line in the caller's
// list of gaps, and the page is still made.
const std::vector<ReferenceEntry> kEntries = {
    // ---- Picture methods ----
    {"ChangeBrightnessAbsoluteQVX(r as integer, g as integer, b as integer) as boolean",
     "Adds a whole number to the red, green and blue value of every pixel, each channel its own, clamped to 0..255.",
     "If p.ChangeBrightnessAbsoluteQVX(60, 0, -60) Then Canvas1.Backdrop = p"},
    {"ChangeBrightnessLinearQVX(r as double, g as double, b as double) as boolean",
     "Pulls each channel towards white (positive values, up to 255) or towards black (negative values, down to -255), "
     "keeping the other end of the scale fixed.",
     "Call p.ChangeBrightnessLinearQVX(-60, 0, 90)"},
    {"ChangeBrightnessAbsoluteQVX(x as integer) as boolean",
     "The same shift for all three channels.", "Call p.ChangeBrightnessAbsoluteQVX(-70)"},
    {"ChangeBrightnessLinearQVX(x as double) as boolean",
     "The same pull towards white or black for all three channels.", "Call p.ChangeBrightnessLinearQVX(100)"},
    {"ChangeCustomQVX(a as double, b as double) as boolean",
     "Maps every channel value v to a × v + b, clamped to 0..255 and truncated; (-1, 255) inverts the picture.",
     "Call p.ChangeCustomQVX(-1, 255)"},
    {"ChangeContrastQVX(x as double) as boolean",
     "Stretches (x > 0) or flattens (x < 0) every channel around the middle value 127; -1 makes the picture flat grey.",
     "Call p.ChangeContrastQVX(0.8)"},
    {"ChangeContrastQVX(xr as double, xg as double, xb as double) as boolean",
     "The contrast change with its own amount for red, green and blue.", "Call p.ChangeContrastQVX(1, -0.5, 0)"},
    {"PaletteQVX as PaletteQVX",
     "Reads the colour table of a picture of 8 bits or fewer as a palette, or gives it one when assigned; a 32-bit "
     "picture has none (Nil).",
     "Dim pal As PaletteQVX = p.PaletteQVX\np.PaletteQVX = NewGrayPaletteQVX"},
    {"DataTypeQVX as integer", "Tells how the host stores the picture (5: a packed bitmap in global memory), or -1.",
     "If p.DataTypeQVX = 5 Then MsgBox \"packed bitmap\""},
    {"DataHandleQVX as integer",
     "Answers the memory handle that holds the picture's pixels, for passing to system calls, or -1.",
     "Dim h As Integer = p.DataHandleQVX"},
    {"MakeHBITMAPQVX as integer",
     "Makes a Windows device bitmap (HBITMAP) of the picture, which the caller deletes; 0 where that fails or on "
     "other systems.",
     "Dim hbm As Integer = p.MakeHBITMAPQVX"},
    {"InvertQVX(left as integer,top as integer,width as integer,height as integer) as boolean",
     "Inverts every colour bit inside a rectangle of the picture, clipped to the picture.",
     "Call p.InvertQVX(100, 100, 220, 140)"},
    {"Rotate90QVX as picture", "Gives a new picture turned a quarter turn counterclockwise.", "Dim turned As Picture = p.Rotate90QVX"},
    {"Rotate180QVX as picture", "Gives a new picture turned upside down.", "Dim turned As Picture = p.Rotate180QVX"},
    {"Rotate270QVX as picture", "Gives a new picture turned a quarter turn clockwise.",
     "Dim turned As Picture = p.Rotate270QVX"},
    {"RotateQVX(angle as double,background as color) as picture",
     "Gives a new picture turned counterclockwise by any angle in degrees, the corners the turned picture does not "
     "cover painted in the background colour.",
     "Dim tilted As Picture = p.RotateQVX(30, &cFFFFFF)"},
    {"VMirrorQVX as picture", "Gives a new picture mirrored top to bottom.",
     "Dim mirrored As Picture = p.VMirrorQVX"},
    {"HMirrorQVX as picture", "Gives a new picture mirrored left to right.",
     "Dim mirrored As Picture = p.HMirrorQVX"},
    {"CloneQVX as picture", "Gives a new 32-bit picture of the same size with the picture drawn into it by the host.", "Dim copy As Picture = p.CloneQVX"},
    {"BitmapQVX as picture",
     "Gives a 32-bit picture of it: the picture itself when it is one already, otherwise a 32-bit copy.",
     "Dim bitmap As Picture = p.BitmapQVX"},
    {"EmbededMaskQVX(swap as boolean) as picture",
     "Reads the mask kept in the spare byte of every pixel as a grey picture, or sets it from the red channel of the "
     "picture assigned.",
     "Dim mask As Picture = p.EmbededMaskQVX(False)\np.EmbededMaskQVX(False) = otherMask"},
    {"PicHandleQVX as picture", "Kept for older programs; always answers Nil.",
     "Dim nothing As Picture = p.PicHandleQVX"},
    {"PicHandleDataQVX as string", "Kept for older programs; always answers an empty string.",
     "Dim s As String = p.PicHandleDataQVX"},
    {"CountColorQVX(col as color) as integer", "Counts the pixels of exactly one colour, or answers -1.",
     "Dim reds As Integer = p.CountColorQVX(&cFF0000)"},
    {"CountColorsQVX(byref red as memoryblock, byref blue as memoryblock, byref green as memoryblock, "
     "byref count as integer)",
     "Makes a histogram of each channel: three new memory blocks of 256 32-bit counters, and the number of pixels "
     "counted (-1 on failure).",
     "Dim r, b, g As MemoryBlock\nDim n As Integer\np.CountColorsQVX(r, b, g, n)\nDim darkReds As Integer = r.Long(0)"},
    {"TransformColorsQVX(red as memoryblock, blue as memoryblock, green as memoryblock, byref count as integer)",
     "Maps each channel through its own table of 256 bytes; count tells how many pixels were mapped (-1 on failure).",
     "Dim n As Integer\np.TransformColorsQVX(redTable, blueTable, greenTable, n)"},
    {"CombinePicturesQVX(red as picture, blue as picture, green as picture) as boolean",
     "Builds the picture from the red channel of the first picture, the blue of the second and the green of the "
     "third, all of its size.",
     "Call p.CombinePicturesQVX(a, b, c)"},
    {"BlendQVX(source as picture, sourcepercent as double, dest as picture, destpercent as double) as boolean",
     "Fills the picture with a weighted sum of two pictures of its size; weights are fractions (0.5 is half) and "
     "sums past 255 wrap.",
     "Call p.BlendQVX(a, 0.5, b, 0.5)"},
    {"BlendWithMaskQVX(source as picture, dest as picture, mask as picture) as boolean",
     "Mixes two pictures pixel by pixel as the red channel of a mask says: black shows source, white shows dest.",
     "Call p.BlendWithMaskQVX(a, b, mask)"},
    {"TintPictureQVX(GreyBase as color, SepiaBase as color) as boolean",
     "Turns the picture grey with the channel weights of the first colour, then tints the grey with the second.",
     "Call p.TintPictureQVX(&c4D961D, &cFFE0B0)"},
    // ---- graphics method ----
    {"PaintDesktopQVX", "Paints the Windows desktop background into the graphics; elsewhere it paints nothing.",
     "p.Graphics.PaintDesktopQVX"},
    // ---- Global methods ----
    {"BuildPictureWithPicHandleDataQVX(data as string) as picture",
     "Makes a picture of QuickDraw picture data (a PICT file's bytes, with or without its 512-byte header). Where "
     "QuickTime for Windows is installed it reads the data; elsewhere the plugin's own decoder does: versions 1 and 2 "
     "and extended version 2, the bit images (BitsRect, BitsRgn, PackBitsRect, PackBitsRgn at 1, 2, 4 and 8 bits "
     "with their colour tables, old-style bitmaps; DirectBitsRect and DirectBitsRgn at 16 and 32 bits, every pack "
     "type), each scaled from its source to its destination rectangle within the clip and mask regions (pixel "
     "maps in srcCopy, old-style bitmaps in the eight source modes), and the drawing opcodes: rectangles, rounded "
     "rectangles, ovals, arcs, polygons, regions and lines in their frame, paint, erase, invert and fill forms, with "
     "the pen's size, pattern and mode, fill and background patterns and the foreground and background colours, "
     "on white. Read but not drawn: text, colour patterns (drawn by their black-and-white form), OpColor and the "
     "hilite colour. JPEG images (CompressedQuickTime) are drawn through libjpeg-turbo, scaled and moved by their matrix; other "
     "codecs, and matrices that turn or shear, make the picture Nil. Nil for data that is not a complete picture, and for frames of more than "
     "2^28 pixels.",
     "Dim pict As Picture = BuildPictureWithPicHandleDataQVX(pictData)"},
    {"BuildPictureWithGWorldHandleQVX(handle as integer, ByPassOwernerShip as boolean) as picture",
     "Hands an offscreen graphics world to the host, which makes a picture of it; Nil for the handle 0.",
     "Dim pict As Picture = BuildPictureWithGWorldHandleQVX(gworld, False)"},
    {"GetScreenshotEnabledQVX as boolean", "Always answers true: capture is always allowed.",
     "If GetScreenshotEnabledQVX Then shot = ScreenshotQVX"},
    {"SetScreenshotEnabledQVX(b as boolean)", "Kept for older programs; does nothing.",
     "SetScreenshotEnabledQVX(True)"},
    {"ScreenshotDisplayQVX(index as integer) as picture",
     "Captures display 0 (the whole screen); any other index gives Nil.",
     "Dim shot As Picture = ScreenshotDisplayQVX(0)"},
    {"ScreenshotQVX as picture", "Captures the whole screen into a new picture, or Nil without a display.",
     "Dim shot As Picture = ScreenshotQVX"},
    {"ScreenshotRectQVX(left as integer, top as integer, width as integer, height as integer) as picture",
     "Captures a rectangle of the screen; the part outside the screen is cut off, and a rectangle wholly off it "
     "gives Nil.",
     "Dim shot As Picture = ScreenshotRectQVX(0, 0, 640, 480)"},
    {"NewGrayPaletteQVX as PaletteQVX", "A new palette of 256 greys from black to white.",
     "Dim pal As PaletteQVX = NewGrayPaletteQVX"},
    {"NewWebPaletteQVX as PaletteQVX", "A new palette holding the 216 colours of the web colour cube.",
     "Dim pal As PaletteQVX = NewWebPaletteQVX"},
    {"NewRedPaletteQVX as PaletteQVX", "A new palette of 256 reds from black to full red.",
     "Dim pal As PaletteQVX = NewRedPaletteQVX"},
    {"NewGreenPaletteQVX as PaletteQVX", "A new palette of 256 greens from black to full green.",
     "Dim pal As PaletteQVX = NewGreenPaletteQVX"},
    {"NewBluePaletteQVX as PaletteQVX", "A new palette of 256 blues from black to full blue.",
     "Dim pal As PaletteQVX = NewBluePaletteQVX"},
    {"NewSystemPaletteQVX as PaletteQVX",
     "A new palette holding the screen's system palette; on a screen without one its count is small or 0.",
     "Dim pal As PaletteQVX = NewSystemPaletteQVX"},
    {"NewWindowsPaletteQVX as PaletteQVX", "A new palette holding the fixed 256-colour Windows table.",
     "Dim pal As PaletteQVX = NewWindowsPaletteQVX"},
    {"NewPalmPaletteQVX as PaletteQVX", "A new palette holding the fixed 256-colour Palm table.",
     "Dim pal As PaletteQVX = NewPalmPaletteQVX"},
    {"NewPaletteQVX(count as integer) as PaletteQVX", "A new palette of the given count, all black.",
     "Dim pal As PaletteQVX = NewPaletteQVX(16)"},
    {"BinaryStringtoPictureQVX(data as String) as Picture",
     "Makes a picture from a string in the plugin's \"PPIC\" format; Nil for a string that is not one.",
     "Dim back As Picture = BinaryStringtoPictureQVX(saved)"},
    {"PicturetoBinaryStringQVX(p as picture) as string",
     "Writes a picture into a string in the \"PPIC\" format (a small header and 24-bit pixels), to store or send.",
     "Dim saved As String = PicturetoBinaryStringQVX(p)"},
    // ---- Members every filter class has ----
    {"*.SourcePicture", "The picture the filter reads; it holds a reference to it.", "f.SourcePicture = p"},
    {"*.DestinationPicture",
     "The picture the filter writes, of the source's size; a run makes one when none is set.",
     "Dim result As Picture = f.DestinationPicture"},
    {"*.MinX", "Left edge of the region the filter works on (0 by default).", "f.MinX = 10"},
    {"*.MinY", "Top edge of the region the filter works on (0 by default).", "f.MinY = 10"},
    {"*.MaxX", "Right edge (exclusive) of the working region; 0, or a value past the picture, means its width.",
     "f.MaxX = 200"},
    {"*.MaxY", "Bottom edge (exclusive) of the working region; 0, or a value past the picture, means its height.",
     "f.MaxY = 150"},
    {"*.Close", "Lets go of the source and destination pictures; also done when the object goes away.", "f.Close"},
    // ---- PictureSepiaQVX ----
    {"class PictureSepiaQVX",
     "Turns every pixel of the region into a weighted grey, then adds an offset per output channel to tint it.",
     "Dim f As New PictureSepiaQVX\nf.SourcePicture = p\nf.SepiaRed = 40\nf.SepiaBlue = -20\nIf f.Run Then p = f.DestinationPicture"},
    {"PictureSepiaQVX.SepiaRed", "Added to the grey for the red channel (0 by default).", "f.SepiaRed = 40"},
    {"PictureSepiaQVX.SepiaGreen", "Added to the grey for the green channel (0 by default).", "f.SepiaGreen = 20"},
    {"PictureSepiaQVX.SepiaBlue", "Added to the grey for the blue channel (0 by default).", "f.SepiaBlue = -20"},
    {"PictureSepiaQVX.FactorRed", "Weight of the red input in the grey (0.299 by default).", "f.FactorRed = 0.3"},
    {"PictureSepiaQVX.FactorBlue", "Weight of the blue input in the grey (0.114 by default).", "f.FactorBlue = 0.1"},
    {"PictureSepiaQVX.FactorGreen", "Weight of the green input in the grey (0.587 by default).",
     "f.FactorGreen = 0.6"},
    {"PictureSepiaQVX.Run as boolean", "Tones the working region into the destination; false when a picture is "
     "missing or sizes differ.", "If Not f.Run Then MsgBox \"sepia failed\""},
    // ---- PictureConvolutionQVX ----
    {"class PictureConvolutionQVX",
     "A separable convolution: one row of weights along each row, then another down each column, on the channels "
     "chosen.",
     "Dim f As New PictureConvolutionQVX\nf.SourcePicture = p\nf.ValueCount = 3\nf.Hor(0) = 0.25\nf.Hor(1) = 0.5\n"
     "f.Hor(2) = 0.25\nf.Ver(0) = 0.25\nf.Ver(1) = 0.5\nf.Ver(2) = 0.25\nIf f.Run(7) Then p = f.DestinationPicture"},
    {"PictureConvolutionQVX.ValueCount", "Number of weights in each pass, up to 20 (3 by default).",
     "f.ValueCount = 5"},
    {"PictureConvolutionQVX.Run(channels as integer) as boolean",
     "Filters the channels of the mask (1 red, 2 green, 4 blue) and copies the others.", "Call f.Run(1 + 2 + 4)"},
    {"PictureConvolutionQVX.Ver(index as integer) as double",
     "Weight number index (0 to 19) of the pass down the columns.", "f.Ver(1) = 0.5"},
    {"PictureConvolutionQVX.Hor(index as integer) as double",
     "Weight number index (0 to 19) of the pass along the rows.", "f.Hor(1) = 0.5"},
    // ---- PictureLut3DQVX ----
    {"class PictureLut3DQVX",
     "Maps every colour through a 17 × 17 × 17 lookup table, interpolating between its points; qvxhost fills it "
     "from .cube files.",
     "Dim f As New PictureLut3DQVX\nf.SourcePicture = p\n// fill f.Table(r, g, b, channel) for every point\n"
     "If f.Run Then p = f.DestinationPicture"},
    {"PictureLut3DQVX.Run as boolean", "Maps the working region through the table into the destination.",
     "Call f.Run"},
    {"PictureLut3DQVX.Table(r as integer, g as integer, b as integer, x as integer) as double",
     "The output of channel x (0 red, 1 green, 2 blue) at lattice point (r, g, b), where index i stands for the "
     "value 17 × i.",
     "f.Table(15, 0, 0, 0) = 255 // pure red stays red"},
    // ---- PaletteQVX ----
    {"class PaletteQVX", "A table of up to 256 colours with a count of those in use, made by the palette factories "
     "or with New.",
     "Dim pal As New PaletteQVX\npal.Count = 2\npal.Col(1) = &cFFFFFF\nDim bw As Picture = pal.NewPicture(64, 64)"},
    {"PaletteQVX.Count", "How many colours are in use (256 for a new palette).", "pal.Count = 16"},
    {"PaletteQVX.Col(i as integer) as color", "Colour number i; the index wraps at 256.", "pal.Col(0) = &c000000"},
    {"PaletteQVX.Mem as Memoryblock", "The colour table as a new memory block of 256 colour words.",
     "Dim m As MemoryBlock = pal.Mem"},
    {"PaletteQVX.CountColors as integer", "Counts the different colours among those in use.",
     "Dim n As Integer = pal.CountColors"},
    {"PaletteQVX.Close", "Does nothing; kept so that every class can be closed alike.", "pal.Close"},
    {"PaletteQVX.NewPicture(width as integer,height as integer) as picture",
     "A new blank picture with as few bits per pixel as the count needs (1, 2, 4 or 8); Nil for a count outside "
     "1..256. The colours are not applied.",
     "Dim small As Picture = pal.NewPicture(160, 120)"},
    // ---- PictureMatrixQVX ----
    {"class PictureMatrixQVX",
     "Weighs each pixel's 5 × 5 neighbourhood by an integer matrix (sharpen, blur, edges), adds a displacement and "
     "scales the sum.",
     "Dim f As New PictureMatrixQVX\nf.SourcePicture = p\nf.Matrix(2, 2) = 5\nf.Matrix(2, 1) = -1\nf.Matrix(1, 2) = -1\n"
     "f.Matrix(3, 2) = -1\nf.Matrix(2, 3) = -1\nIf f.Run Then p = f.DestinationPicture"},
    {"PictureMatrixQVX.Displacement", "Added to every weighted sum before it is scaled (0 by default).",
     "f.Displacement = 128"},
    {"PictureMatrixQVX.ScaleFactor", "Multiplies every displaced sum (1.0 by default).", "f.ScaleFactor = 1 / 9"},
    {"PictureMatrixQVX.Run as boolean", "Filters all three channels of the region, leaving a two-pixel frame.",
     "Call f.Run"},
    {"PictureMatrixQVX.RunRGB(red as boolean, green as boolean, blue as boolean) as boolean",
     "Filters only the channels chosen.", "Call f.RunRGB(True, False, False)"},
    {"PictureMatrixQVX.Matrix(x as integer, y as integer) as integer",
     "The weight of the neighbour at column x, row y (0 to 4, 2 is the pixel itself); 255 or more leaves it out.",
     "f.Matrix(2, 2) = 9"},
    // ---- PictureMatrix3DQVX ----
    {"class PictureMatrix3DQVX",
     "Transforms every colour of the region by a matrix: each output channel a weighted sum of the inputs, with "
     "offsets before and after.",
     "Dim f As New PictureMatrix3DQVX\nf.SourcePicture = p\nf.Matrix(0, 0) = 0.393 // red into red\n"
     "f.Matrix(1, 0) = 0.769 // green into red\nIf f.Run Then p = f.DestinationPicture"},
    {"PictureMatrix3DQVX.Run as boolean", "Transforms the working region into the destination.", "Call f.Run"},
    {"PictureMatrix3DQVX.Matrix(x as integer, y as integer) as double",
     "The weight of input channel x in output channel y (0 red, 1 green, 2 blue); column 3 and row 3 hold the "
     "offsets.",
     "f.Matrix(3, 0) = -10 // taken from red before weighting"},
    // ---- PictureMinMaxQVX ----
    {"class PictureMinMaxQVX",
     "Finds the largest and smallest red, green, blue and channel sum in a picture, and where each first occurs.",
     "Dim m As New PictureMinMaxQVX\nIf m.FindAll(p) Then MsgBox Str(m.SumMax) + \" at \" + Str(m.SumMaxX)"},
    {"PictureMinMaxQVX.RedMaxX", "Column of the first pixel with the largest red.", "x = m.RedMaxX"},
    {"PictureMinMaxQVX.RedMaxY", "Row of the first pixel with the largest red.", "y = m.RedMaxY"},
    {"PictureMinMaxQVX.RedMax", "The largest red value found (0..255).", "v = m.RedMax"},
    {"PictureMinMaxQVX.RedMinX", "Column of the first pixel with the smallest red.", "x = m.RedMinX"},
    {"PictureMinMaxQVX.RedMinY", "Row of the first pixel with the smallest red.", "y = m.RedMinY"},
    {"PictureMinMaxQVX.RedMin", "The smallest red value found.", "v = m.RedMin"},
    {"PictureMinMaxQVX.GreenMaxX", "Column of the first pixel with the largest green.", "x = m.GreenMaxX"},
    {"PictureMinMaxQVX.GreenMaxY", "Row of the first pixel with the largest green.", "y = m.GreenMaxY"},
    {"PictureMinMaxQVX.GreenMax", "The largest green value found.", "v = m.GreenMax"},
    {"PictureMinMaxQVX.GreenMinX", "Column of the first pixel with the smallest green.", "x = m.GreenMinX"},
    {"PictureMinMaxQVX.GreenMinY", "Row of the first pixel with the smallest green.", "y = m.GreenMinY"},
    {"PictureMinMaxQVX.GreenMin", "The smallest green value found.", "v = m.GreenMin"},
    {"PictureMinMaxQVX.BlueMaxX", "Column of the first pixel with the largest blue.", "x = m.BlueMaxX"},
    {"PictureMinMaxQVX.BlueMaxY", "Row of the first pixel with the largest blue.", "y = m.BlueMaxY"},
    {"PictureMinMaxQVX.BlueMax", "The largest blue value found.", "v = m.BlueMax"},
    {"PictureMinMaxQVX.BlueMinX", "Column of the first pixel with the smallest blue.", "x = m.BlueMinX"},
    {"PictureMinMaxQVX.BlueMinY", "Row of the first pixel with the smallest blue.", "y = m.BlueMinY"},
    {"PictureMinMaxQVX.BlueMin", "The smallest blue value found.", "v = m.BlueMin"},
    {"PictureMinMaxQVX.SumMaxX", "Column of the first pixel with the largest red + green + blue.", "x = m.SumMaxX"},
    {"PictureMinMaxQVX.SumMaxY", "Row of the first pixel with the largest red + green + blue.", "y = m.SumMaxY"},
    {"PictureMinMaxQVX.SumMax", "The largest red + green + blue found (0..765).", "v = m.SumMax"},
    {"PictureMinMaxQVX.SumMinX", "Column of the first pixel with the smallest red + green + blue.", "x = m.SumMinX"},
    {"PictureMinMaxQVX.SumMinY", "Row of the first pixel with the smallest red + green + blue.", "y = m.SumMinY"},
    {"PictureMinMaxQVX.SumMin", "The smallest red + green + blue found.", "v = m.SumMin"},
    {"PictureMinMaxQVX.FindAll(p as picture) as boolean",
     "Searches all four measures, largest and smallest, and sets all 24 properties.", "Call m.FindAll(p)"},
    {"PictureMinMaxQVX.FindRed(p as picture) as boolean", "Searches the largest and smallest red.",
     "Call m.FindRed(p)"},
    {"PictureMinMaxQVX.FindGreen(p as picture) as boolean", "Searches the largest and smallest green.",
     "Call m.FindGreen(p)"},
    {"PictureMinMaxQVX.FindBlue(p as picture) as boolean", "Searches the largest and smallest blue.",
     "Call m.FindBlue(p)"},
    {"PictureMinMaxQVX.FindSum(p as picture) as boolean", "Searches the largest and smallest channel sum.",
     "Call m.FindSum(p)"},
    {"PictureMinMaxQVX.FindMinRed(p as picture) as boolean", "Searches the smallest red only.",
     "Call m.FindMinRed(p)"},
    {"PictureMinMaxQVX.FindMinGreen(p as picture) as boolean", "Searches the smallest green only.",
     "Call m.FindMinGreen(p)"},
    {"PictureMinMaxQVX.FindMinBlue(p as picture) as boolean", "Searches the smallest blue only.",
     "Call m.FindMinBlue(p)"},
    {"PictureMinMaxQVX.FindMinSum(p as picture) as boolean", "Searches the smallest channel sum only.",
     "Call m.FindMinSum(p)"},
    {"PictureMinMaxQVX.FindMinAll(p as picture) as boolean", "Searches the smallest of all four measures.",
     "Call m.FindMinAll(p)"},
    {"PictureMinMaxQVX.FindMaxRed(p as picture) as boolean", "Searches the largest red only.",
     "Call m.FindMaxRed(p)"},
    {"PictureMinMaxQVX.FindMaxGreen(p as picture) as boolean", "Searches the largest green only.",
     "Call m.FindMaxGreen(p)"},
    {"PictureMinMaxQVX.FindMaxBlue(p as picture) as boolean", "Searches the largest blue only.",
     "Call m.FindMaxBlue(p)"},
    {"PictureMinMaxQVX.FindMaxSum(p as picture) as boolean", "Searches the largest channel sum only.",
     "Call m.FindMaxSum(p)"},
    {"PictureMinMaxQVX.FindMaxAll(p as picture) as boolean", "Searches the largest of all four measures.",
     "Call m.FindMaxAll(p)"},
    {"PictureMinMaxQVX.Close", "Does nothing; kept so that every class can be closed alike.", "m.Close"},
};

// The state of one page run: the table indexed by subject, the subjects already served and the
// list of complaints. It is made afresh for each page, so the use counted in one run cannot hide
// an unused entry in the next.
struct Lookup {
    // Points into kEntries, which is const and lives as long as the process, so the pointers stay
    // valid. The subject is compared as a whole, with case, blanks and commas: "InvertQVX(left as
    // integer,top as integer,..." has no blank after its commas, and a registration that had one
    // would not find it.
    std::map<std::string, const ReferenceEntry*> entries;
    // Holds the subjects that were found at least once, in the form in which they stand in the
    // table. referencePage compares it with the whole table at the end to find entries that serve
    // nothing.
    std::set<std::string> used;
    // The caller's own vector, not a copy: what find adds here is what the caller of referencePage
    // sees. The vector must therefore outlive the Lookup.
    std::vector<std::string>& gaps;

    // "Class.member", else "*.member".
    const ReferenceEntry* find(const std::string& owner, const std::string& key) {
        // The class's own entry is tried before the shared one, so a class can replace the common
        // words. For the owner PaletteQVX and the key "Close" the first candidate,
        // "PaletteQVX.Close", is in the table and wins. For PictureSepiaQVX and "MinX" there is no
        // "PictureSepiaQVX.MinX", so the second round finds "*.MinX". Swapping the two candidates
        // would give every class the shared text for Close.
        for (const std::string& k : {owner.empty() ? key : owner + "." + key, "*." + key}) {
            auto it = entries.find(k);
            if (it != entries.end()) {
                // Marks the key that matched, not the one asked for. A shared entry such as
                // "*.MinX" thus counts as used as soon as one class falls back on it, while an
                // entry hidden behind a class's own one stays unmarked.
                used.insert(k);
                return it->second;
            }
            // Without an owner the key is a full declaration or a "class ..." subject, for which
            // there is no shared form, so the second candidate is not tried. A global method can
            // therefore never pick up the words of a class member.
            if (owner.empty()) break;
        }
        // Names the owner and the key, as in "no reference entry for PictureSepiaQVX.MinX", even
        // though "*.MinX" was tried too: either subject, added to the table, would close the gap.
        // The message is added once for each failed search, so a shared member without an entry is
        // reported for each class that has it.
        gaps.push_back("no reference entry for " + (owner.empty() ? key : owner + "." + key));
        // Null is an expected answer and not a failure of the run. entryText turns it into no
        // text, so the heading still appears on the page and the rest is built as usual.
        return nullptr;
    }
};

// Gives the Markdown link to the first gallery row whose subject equals the given one, letter for
// letter. The subject is the same text that serves as the key into the table, a full declaration
// or "class" with a name, so one wording has to be kept in step in three places: the registration,
// the table and the gallery's rows.
std::string galleryLink(const std::string& subject) {
    for (const GalleryRow& row : galleryRows())
        if (subject == row.subject) {
            // The row, which shows the picture, or what the call answered when it makes none.
            std::string name = galleryPictureName(row);
            // The last four characters, the extension, are cut off to give the anchor of the row:
            // a picture named "sepia.png" would be linked as index.html#sepia. This relies on a
            // name with a dot and three letters at its end, and on the gallery page using the same
            // name as the row's id. The path is relative and goes up one directory, so the page
            // has to lie in a directory beside gallery.
            return "Gallery: [" + name + "](../gallery/index.html#" + name.substr(0, name.size() - 4) + ")";
        }
    // A subject without a row is no gap here; the empty string tells entryText to leave the
    // gallery line out. Missing rows are looked for by galleryGaps when the gallery itself is
    // made.
    return "";
}

// Lays out one entry: the description, the snippet in a code block marked as BASIC and, if there
// is one, the gallery line. A null entry gives an empty string, so callers can pass on the answer
// of find without a test.
std::string entryText(const ReferenceEntry* e, const std::string& gallery) {
    if (!e) return "";
    // The empty line after the description ends its paragraph before the code block. A snippet may
    // have several lines, as that of PictureSepiaQVX has, and brings no line end of its own after
    // the last, so one is added here to put the closing fence on its own line.
    std::string text = std::string(e->description) + "\n\n```basic\n" + e->snippet + "\n```\n";
    if (!gallery.empty()) text += "\n" + gallery + "\n";
    // The last line end leaves an empty line behind the entry, with or without a gallery line, so
    // that whatever is appended next, usually a heading, starts clear of it.
    return text + "\n";
}

// Writes a heading and an entry for each method of a class or an extension, in registration order.
// With ownClass the entries are sought under the class name, so that "Run as boolean" of
// PictureSepiaQVX becomes "PictureSepiaQVX.Run as boolean" and may fall back on a shared entry.
// For an extension of a host class the declaration alone is the key, as it is for global methods.
std::string methods(Lookup& lookup, const ClassDefinition* c, const char* heading, bool ownClass) {
    std::string text;
    for (uint32_t i = 0; i < c->methodCount; ++i) {
        std::string d = c->methods[i].declaration;
        // The heading shows the declaration exactly as registered, and "(assignable)" tells the
        // reader that the method has a setter and may stand on the left of an assignment. The
        // heading argument is a plain char pointer, so it is made a string first; a pointer and a
        // literal cannot be added.
        text += std::string(heading) + " `" + d + "`" + (c->methods[i].setter ? " (assignable)" : "") + "\n\n";
        // Only methods of extensions get a gallery link of their own. Methods of a plugin class
        // get none, because the class's entry, which referencePage writes above them, carries the
        // link for the whole class.
        text += entryText(lookup.find(ownClass ? c->name : "", d), ownClass ? "" : galleryLink(d));
    }
    return text;
}

}  // namespace

// Gives out the table itself, not a copy. It is filled while the program starts, so it must not be
// asked for from the initializer of a global object in another source file, which may run earlier.
const std::vector<ReferenceEntry>& referenceEntries() { return kEntries; }

// Makes the whole page as one string and adds to gaps whatever does not fit between the table and
// the registration. The checks go both ways: find reports a registered item without words, and the
// last loop reports words without a registered item. It neither clears gaps nor fails because of
// them; the caller passes an empty list and decides afterwards, as the reference command does by
// answering 1 when the list is not empty.
std::string referencePage(const Plugin& plugin, std::vector<std::string>& gaps) {
    // Filled in the order of the members: no entries yet, nothing used yet, and the caller's
    // vector bound as the reference. Reordering the members of Lookup means changing this line as
    // well.
    Lookup lookup{{}, {}, gaps};
    // The loop variable has to be a reference, since its address is kept in the map; the address
    // of a copy would dangle after the round. When a subject occurs twice, emplace keeps the first
    // entry and answers false, so the second is reported and its words never reach the page.
    for (const ReferenceEntry& e : kEntries)
        if (!lookup.entries.emplace(e.subject, &e).second) gaps.push_back(std::string("two entries for ") + e.subject);

    // Three separate texts, because a plugin may register classes, extensions and global methods
    // in any mixture. Each event is appended to its own text, so the page has a fixed order of
    // sections while each section keeps the order of registration.
    std::string extensions, globals, classes;
    // Events of other kinds, such as the interface version, match none of the branches and leave
    // no trace on the page.
    for (const RegistrationEvent& e : plugin.events) {
        // Copied for every event but used only in the branches for extensions and classes; a
        // global method is described by its method pointer instead.
        const ClassDefinition* c = e.classDefinition;
        if (e.kind == RegistrationEvent::Extension) {
            // The methods come one heading level below the line that names the host class. The
            // empty owner that methods passes on for an extension means that its name appears in
            // this heading only and is no part of the key: the entry for "Rotate90QVX as picture"
            // does not mention Picture as its owner.
            extensions += "### Methods of `" + std::string(c->name) + "`\n\n" + methods(lookup, c, "####", false);
        } else if (e.kind == RegistrationEvent::Method) {
            std::string d = e.method->declaration;
            // A global method needs no class around it, so its heading stands one level higher
            // than that of a class member. The same declaration serves as heading, table key and
            // gallery subject.
            globals += "### `" + d + "`\n\n" + entryText(lookup.find("", d), galleryLink(d));
        } else if (e.kind == RegistrationEvent::Class) {
            // The word "class" in front keeps the key apart from a method's. The table has both
            // "class PaletteQVX" for the class and "PaletteQVX as PaletteQVX" for the picture
            // method of that name.
            std::string subject = std::string("class ") + c->name;
            classes += "### Class `" + std::string(c->name) + "`\n\n" +
                       entryText(lookup.find("", subject), galleryLink(subject));
            // Properties come before the methods of the class, in the order of its definition,
            // whichever kind of access they have: a direct field and one with accessors look the
            // same on the page.
            for (uint32_t i = 0; i < c->propertyCount; ++i) {
                const PropertyDefinition& p = c->properties[i];
                // The heading shows name and type, but the key is the name alone, unlike that of a
                // method: the table has "PictureSepiaQVX.SepiaRed", not the name with its type. A
                // change of a property's type therefore changes the page without leaving a gap,
                // while a change of a method's result type makes its entry unfindable. The empty
                // second argument means no gallery line.
                classes += "#### Property `" + std::string(p.name) + " as " + p.type + "`\n\n" +
                           entryText(lookup.find(c->name, p.name), "");
            }
            classes += methods(lookup, c, "#### Method", true);
        }
    }
    // Has to run after the walk over the events, since find fills the set of used subjects there;
    // any earlier it would report the whole table. A method whose declaration changed shows up
    // twice in the list, once as a registration without an entry and once here as an entry that
    // serves nothing. A subject that occurs twice in the table and was used is not reported again
    // here.
    for (const ReferenceEntry& e : kEntries)
        if (!lookup.used.count(e.subject)) gaps.push_back(std::string("a reference entry serves nothing: ") + e.subject);

    // QVX_VERSION has to be a string literal, because it is joined to its neighbours by the
    // compiler and not at run time. Each of the three texts is empty or ends with an empty line,
    // so the next section heading can follow directly. A section without content keeps its
    // heading. No date or file path is put in here, so the text changes only with the version, the
    // registration, the table or the gallery's names.
    return "# QVXPicturePlugin " QVX_VERSION " reference\n\n"
           "<!-- Made by `qvxhost reference` from what the plugin registers; "
           "CTest's `reference_in_step` keeps it so. -->\n\n"
           "Every method, property and class the plugin registers, in registration order, with its declaration as "
           "the host sees it, what it does, a short example in the host's BASIC language (`p` is a `Picture`) and "
           "the picture that `qvxhost gallery` makes of it. The gallery links point into `gallery/`, which "
           "`scripts/run.sh` writes.\n\n"
           "## Methods added to the host's classes\n\n" + extensions +
           "## Global methods\n\n" + globals +
           "## Classes\n\n" + classes;
}

}  // namespace subhost
