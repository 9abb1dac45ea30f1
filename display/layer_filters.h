// The table of layer filters: names, argument kinds and defaults, and their
// application in priority order through the graphics filter routines.
#pragma once

#include <cstdint>
#include <string_view>

#include "display/layer.h"

namespace disp {

enum class FilterArg : char { None = 0, Int = 'i', Level = 'l', Float = 'f' };

struct FilterInfo {
    const char* name;
    FilterArg kinds[5];
    double defaults[5];
    bool movesPixels;  // hit tests then look at the filtered image
};

const FilterInfo& filterInfo(int32_t index);
// -1 when the name (compared case-insensitively) is no filter.
int32_t findFilter(std::string_view name);
// A slot with the filter's defaults (priority 0, enabled).
FilterSlot defaultFilterSlot(int32_t index);
// Stores argument i of a slot; ERR_WRONGUSAGE for a value that is not
// finite or lies beyond ±65536 (a blur of 10^9 is no picture anyone wants).
int32_t setFilterArg(int32_t index, FilterSlot& slot, int32_t argIndex, double value);
// Reads argument i back as a number.
double filterArg(int32_t index, const FilterSlot& slot, int32_t argIndex);
int32_t filterArgCount(int32_t index);

// Applies the enabled filters by descending priority, equal priorities in
// table order, each once.
int32_t applyLayerFilters(const Layer& layer, gfx::ResultPlanes& planes);
bool movesPixels(const Layer& layer);

}  // namespace disp
