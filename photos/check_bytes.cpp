// The camera's two check bytes of a block, computed (check_bytes.h).
#include "photos/check_bytes.h"

namespace photos {

CheckBytes check_bytes(const uint8_t* data, size_t length)
{
    CheckBytes c{};
    camera_check_bytes(data, length, &c.sum, &c.xr);
    return c;
}

}  // namespace photos
