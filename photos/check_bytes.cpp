// The camera's two check bytes of a block, computed (check_bytes.h).
#include "photos/check_bytes.h"

namespace photos {

CheckBytes check_bytes(const uint8_t* data, size_t length)
{
    CheckBytes c{SUM_START, XOR_START};
    for (size_t k = 0; k < length; k++) {
        c.sum = static_cast<uint8_t>(c.sum + data[k]);
        c.xr = static_cast<uint8_t>(c.xr ^ data[k]);
    }
    return c;
}

}  // namespace photos
