// Small builders for add-on records and their serialised bytes, shared by
// the record and the manager tests.
#pragma once

#include "autopatch/shared/code/add_on.h"

#include "tarn_libs/platform/code/image.h"
#include "testing/memory_device.h"

#include <memory>
#include <string>

namespace addon_fixtures
{
    // A record with the fields a test usually cares about; enabled 1.
    inline std::unique_ptr<ADD_ON> make(ADD_ON::ADD_ON_TYPE type, const char* path, uint16_t version,
                                        uint16_t minimum = 0, uint8_t invalid = 0)
    {
        auto record = std::make_unique<ADD_ON>();
        record->type = type;
        record->set_path(path);
        record->set_title(path);
        record->version = version;
        record->minimum_version = minimum;
        record->invalid = invalid;
        record->enabled = 1;
        return record;
    }

    inline std::unique_ptr<ADD_ON> make_misc(const char* path, uint16_t version, uint8_t invalid = 0)
    {
        return make(ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, path, version, 0, invalid);
    }

    // Appends a new child (owned by parent) and returns it.
    inline ADD_ON* add_child(ADD_ON& parent, ADD_ON::ADD_ON_TYPE type, const char* path, uint16_t version,
                             uint8_t invalid = 0)
    {
        ADD_ON* child = make(type, path, version, 0, invalid).release();
        child->set_parent(&parent);
        return child;
    }

    inline std::string serialise(const ADD_ON& record, uint16_t version = AUTOPATCH_VERSION,
                                 BYTEORDER_TYPE order = BYTEORDER_BIG)
    {
        MEMORY_DEVICE device({}, order);
        if (!record.put_to_data_device(version, device))
            return {};
        return device.bytes;
    }

    // The u32 in the device's order, as the serialised forms write counts.
    inline std::string u32(uint32_t value, BYTEORDER_TYPE order = BYTEORDER_BIG)
    {
        MEMORY_DEVICE device({}, order);
        device << value;
        return device.bytes;
    }

    inline std::string u16(uint16_t value, BYTEORDER_TYPE order = BYTEORDER_BIG)
    {
        MEMORY_DEVICE device({}, order);
        device << value;
        return device.bytes;
    }
}
