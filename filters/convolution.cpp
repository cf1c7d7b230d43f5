#include "filters/convolution.h"

#include <cstddef>
#include <iterator>

#include "filters/convolution_kernels.h"
#include "filters/filter_frame.h"
#include "plugin/host_services.h"
#include "plugin/instance.h"

namespace {

struct ConvolutionData {
    FilterPictures pictures;
    int32_t valueCount;
    alignas(8) double vertical[kMaxTaps];
    double horizontal[kMaxTaps];
};

static_assert(offsetof(ConvolutionData, pictures) == kSourcePictureOffset, "the pictures lead");
static_assert(offsetof(ConvolutionData, valueCount) == 8, "ValueCount field");
static_assert(offsetof(ConvolutionData, vertical) == 16, "the coefficients follow ValueCount, vertical first");
static_assert(sizeof(ConvolutionData) == 336, "PictureConvolutionQVX declares 336 bytes");

constexpr int32_t kDefaultValueCount = 3;

ConvolutionData* Convolution(HostObject instance) {
    return InstanceData<ConvolutionData>(instance, gPictureConvolutionClass);
}

void ConvolutionConstructor(HostObject instance) { Convolution(instance)->valueCount = kDefaultValueCount; }

void ConvolutionClose(HostObject instance) { CloseFilterPictures(Convolution(instance)->pictures); }

// Coefficient indexes compared as unsigned numbers, so negative ones are out of range.
template <double (ConvolutionData::*Taps)[kMaxTaps]>
double GetTap(HostObject instance, int32_t index) {
    return static_cast<uint32_t>(index) < kMaxTaps ? (Convolution(instance)->*Taps)[index] : 0.0;
}

template <double (ConvolutionData::*Taps)[kMaxTaps]>
void SetTap(HostObject instance, int32_t index, double value) {
    if (static_cast<uint32_t>(index) < kMaxTaps) (Convolution(instance)->*Taps)[index] = value;
}

bool ConvolutionRun(HostObject instance, int32_t channels) {
    ConvolutionData* data = Convolution(instance);
    const int32_t count = data->valueCount;
    // Fewer than two taps would put the centres past the last column and row,
    // more than 20 would read beyond the coefficients: refused before anything
    // is asked of the host.
    if (count < 2 || count > kMaxTaps) return false;

    FilterRun run(data->pictures, FilterSizeCheck::CallerChecks);
    if (!run) return false;
    // Sizes are compared before the intermediate picture is asked for: a mismatch
    // fails either way, and so needs no picture made and released.
    if (!run.destination().sameSize(run.source())) return false;
    // Top row first, though both passes share one view: the side columns of the
    // result come from the intermediate's initial content, and a host's new picture
    // need not hold the same in every row.
    NewPicture intermediate;
    if (!intermediate.make(run.source().width(), run.source().height(), RowOrder::TopRowFirst)) return false;

    ConvolveSeparable(run.sourceView(), intermediate.view(), run.destinationView(), data->horizontal, data->vertical,
                      count, static_cast<uint32_t>(channels));
    return true;
}

PropertyDefinition gConvolutionProperties[] = {
    SourcePictureProperty(),
    DestinationPictureProperty(),
    DirectProperty("ValueCount", "Integer", offsetof(ConvolutionData, valueCount)),
};

MethodDefinition gConvolutionMethods[] = {
    {HandlerAddress(ConvolutionClose), nullptr, "Close"},
    {HandlerAddress(ConvolutionRun), nullptr, "Run(channels as integer) as boolean"},
    {HandlerAddress(GetTap<&ConvolutionData::vertical>), HandlerAddress(SetTap<&ConvolutionData::vertical>),
     "Ver(index as integer) as double"},
    {HandlerAddress(GetTap<&ConvolutionData::horizontal>), HandlerAddress(SetTap<&ConvolutionData::horizontal>),
     "Hor(index as integer) as double"},
};

}  // namespace

ClassDefinition gPictureConvolutionClass = {
    kPluginInterfaceVersion, "PictureConvolutionQVX", 0, sizeof(ConvolutionData), 0,
    HandlerAddress(ConvolutionConstructor), HandlerAddress(ConvolutionClose), gConvolutionProperties,
    std::size(gConvolutionProperties), gConvolutionMethods, std::size(gConvolutionMethods), {}};
