// PictureSepiaQVX: grey levels from weighted red, green and blue, tinted by one
// whole-number offset per channel.
#include "filters/sepia.h"

#include <cstddef>
#include <iterator>

#include "filters/filter_frame.h"
#include "filters/sepia_kernels.h"
#include "plugin/instance.h"

namespace {

// The host reaches the three offsets in place by their byte positions, so these fields may not
// move; the weights go through accessor functions instead.
struct SepiaData {
    FilterFrame frame;
    int32_t sepiaRed, sepiaGreen, sepiaBlue;
    int32_t unused;
    // alignas keeps the doubles at multiples of 8 even under a 32-bit ABI that would align them to
    // 4; the integer before them fills bytes 36 to 39.
    alignas(8) double factorRed;
    alignas(8) double factorGreen;
    alignas(8) double factorBlue;
};

static_assert(sizeof(SepiaData) == 64, "PictureSepiaQVX declares 64 bytes");
static_assert(offsetof(SepiaData, sepiaRed) == 24 && offsetof(SepiaData, sepiaGreen) == 28 &&
              offsetof(SepiaData, sepiaBlue) == 32, "offset fields");
static_assert(offsetof(SepiaData, factorRed) == 40 && offsetof(SepiaData, factorGreen) == 48 &&
              offsetof(SepiaData, factorBlue) == 56, "weight fields");

SepiaData* Sepia(HostObject instance) { return InstanceData<SepiaData>(instance, gPictureSepiaClass); }

// The luma weights of ITU-R BT.601.
void SepiaConstructor(HostObject instance) {
    // Only the weights are set here. A run truncates each to 1/1024 steps separately: 306, 601 and
    // 116 add up to 1023, so white becomes 255 x 1023 / 1024 = 254 before the offsets.
    SepiaData* data = Sepia(instance);
    data->factorRed = 0.299;
    data->factorGreen = 0.587;
    data->factorBlue = 0.114;
}

void SepiaClose(HostObject instance) { CloseFilterPictures(Sepia(instance)->frame.pictures); }

// The field is a template argument, so each property gets a plain function of its own whose
// address can go in the table; a capturing lambda has no such address.
template <double SepiaData::*Factor>
double GetFactor(HostObject instance) {
    return Sepia(instance)->*Factor;
}

template <double SepiaData::*Factor>
void SetFactor(HostObject instance, uint32_t, double value) {
    // Kept as given, NaN and huge values included: the conversion to 1/1024 steps happens in each
    // run, so a read returns exactly what was written.
    Sepia(instance)->*Factor = value;
}

template <double SepiaData::*Factor>
PropertyDefinition FactorProperty(const char* name) {
    return AccessorProperty(name, "Double", HandlerAddress(GetFactor<Factor>), HandlerAddress(SetFactor<Factor>));
}

bool SepiaRun(HostObject instance) {
    SepiaData* data = Sepia(instance);
    return RunRegionFilter(data->frame, [data](PixelView source, PixelView destination, FilterBounds bounds) {
        SepiaTone tone{SepiaWeight(data->factorRed), SepiaWeight(data->factorGreen), SepiaWeight(data->factorBlue),
                       data->sepiaRed,  data->sepiaGreen,  data->sepiaBlue};
        ApplySepiaTone(source, destination, bounds, tone);
    });
}

PropertyDefinition gSepiaProperties[] = {
    SourcePictureProperty(),
    DestinationPictureProperty(),
    MaxXProperty(),
    MinXProperty(),
    MaxYProperty(),
    MinYProperty(),
    DirectProperty("SepiaRed", "Integer", offsetof(SepiaData, sepiaRed)),
    DirectProperty("SepiaGreen", "Integer", offsetof(SepiaData, sepiaGreen)),
    DirectProperty("SepiaBlue", "Integer", offsetof(SepiaData, sepiaBlue)),
    FactorProperty<&SepiaData::factorRed>("FactorRed"),
    FactorProperty<&SepiaData::factorBlue>("FactorBlue"),
    FactorProperty<&SepiaData::factorGreen>("FactorGreen"),
};

MethodDefinition gSepiaMethods[] = {
    {HandlerAddress(SepiaClose), nullptr, "Close"},
    {HandlerAddress(SepiaRun), nullptr, "Run as boolean"},
};

}  // namespace

// SepiaClose stands both here and in the method table, so it can run more than once on one
// instance.
ClassDefinition gPictureSepiaClass = {
    kPluginInterfaceVersion, "PictureSepiaQVX", 0, sizeof(SepiaData), 0, HandlerAddress(SepiaConstructor),
    HandlerAddress(SepiaClose), gSepiaProperties, std::size(gSepiaProperties), gSepiaMethods, std::size(gSepiaMethods),
    {}};
