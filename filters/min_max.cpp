#include "filters/min_max.h"

#include <iterator>

#include "pixels/picture_lock.h"
#include "plugin/instance.h"

namespace {

void storeSelected(const MinMaxResult& found, unsigned quantities, bool withMaxima, MinMaxResult& properties) {
    for (unsigned i = 0; i < 4; ++i) {
        if (!(quantities & (1u << i))) continue;
        if (withMaxima) QuantityAt(properties, i).max = QuantityAt(found, i).max;
        QuantityAt(properties, i).min = QuantityAt(found, i).min;
    }
}

// A search method: writes exactly the properties of its quantities (minima, and
// maxima too when WithMaxima), with the starting values when the picture cannot
// be searched.
template <unsigned Quantities, bool WithMaxima>
bool Find(HostObject self, HostPicture picture) {
    MinMaxResult found = StartingExtremes();
    PictureLock lock;
    const bool searched = lock.lock(picture, RowOrder::TopRowFirst, OtherDepths::Refuse);
    // An empty picture has nothing to scan, and its width may be too large for a row step.
    if (searched && lock.width() > 0 && lock.height() > 0) FindExtremes(lock.view(), Quantities, WithMaxima, found);
    lock.unlock();
    storeSelected(found, Quantities, WithMaxima, *InstanceData<MinMaxResult>(self, gPictureMinMaxClass));
    return searched;
}

// The host hands over zero-filled instance data and the class holds no resources,
// so construction, destruction and "Close" have nothing to do.
void Nothing(HostObject) {}

PropertyDefinition field(const char* name, std::size_t offset) {
    return DirectProperty(name, "Integer", static_cast<uint32_t>(offset));
}

#define QVX_EXTREME_FIELDS(quantity, Name)                                                            \
    field(Name "MaxX", offsetof(MinMaxResult, quantity.max.x)),                                        \
        field(Name "MaxY", offsetof(MinMaxResult, quantity.max.y)),                                    \
        field(Name "Max", offsetof(MinMaxResult, quantity.max.value)),                                 \
        field(Name "MinX", offsetof(MinMaxResult, quantity.min.x)),                                    \
        field(Name "MinY", offsetof(MinMaxResult, quantity.min.y)),                                    \
        field(Name "Min", offsetof(MinMaxResult, quantity.min.value))

const PropertyDefinition gProperties[] = {
    QVX_EXTREME_FIELDS(red, "Red"),
    QVX_EXTREME_FIELDS(green, "Green"),
    QVX_EXTREME_FIELDS(blue, "Blue"),
    QVX_EXTREME_FIELDS(sum, "Sum"),
};
#undef QVX_EXTREME_FIELDS

const MethodDefinition gMethods[] = {
    {HandlerAddress(Find<kMinMaxAll, true>), nullptr, "FindAll(p as picture) as boolean"},
    {HandlerAddress(Find<kMinMaxRed, true>), nullptr, "FindRed(p as picture) as boolean"},
    {HandlerAddress(Find<kMinMaxGreen, true>), nullptr, "FindGreen(p as picture) as boolean"},
    {HandlerAddress(Find<kMinMaxBlue, true>), nullptr, "FindBlue(p as picture) as boolean"},
    {HandlerAddress(Find<kMinMaxSum, true>), nullptr, "FindSum(p as picture) as boolean"},
    {HandlerAddress(Find<kMinMaxRed, false>), nullptr, "FindMinRed(p as picture) as boolean"},
    {HandlerAddress(Find<kMinMaxGreen, false>), nullptr, "FindMinGreen(p as picture) as boolean"},
    {HandlerAddress(Find<kMinMaxBlue, false>), nullptr, "FindMinBlue(p as picture) as boolean"},
    {HandlerAddress(Find<kMinMaxSum, false>), nullptr, "FindMinSum(p as picture) as boolean"},
    {HandlerAddress(Find<kMinMaxAll, false>), nullptr, "FindMinAll(p as picture) as boolean"},
    // The FindMax methods search both ends, like the plain ones.
    {HandlerAddress(Find<kMinMaxRed, true>), nullptr, "FindMaxRed(p as picture) as boolean"},
    {HandlerAddress(Find<kMinMaxGreen, true>), nullptr, "FindMaxGreen(p as picture) as boolean"},
    {HandlerAddress(Find<kMinMaxBlue, true>), nullptr, "FindMaxBlue(p as picture) as boolean"},
    {HandlerAddress(Find<kMinMaxSum, true>), nullptr, "FindMaxSum(p as picture) as boolean"},
    {HandlerAddress(Find<kMinMaxAll, true>), nullptr, "FindMaxAll(p as picture) as boolean"},
    {HandlerAddress(Nothing), nullptr, "Close"},
};

}  // namespace

ClassDefinition gPictureMinMaxClass = {
    6, "PictureMinMaxQVX", 0, sizeof(MinMaxResult), 0, HandlerAddress(Nothing), HandlerAddress(Nothing),
    gProperties, std::size(gProperties), gMethods, std::size(gMethods), {}};
