// Where a class handler finds its instance data: at the instance address plus the
// offset the host wrote into the class definition, read afresh at each access.
#pragma once

#include <cstdint>

#include "interface/records.h"

template <typename Data>
Data* InstanceData(HostObject instance, const ClassDefinition& definition) {
    return reinterpret_cast<Data*>(static_cast<uint8_t*>(instance) + definition.dataOffset);
}
