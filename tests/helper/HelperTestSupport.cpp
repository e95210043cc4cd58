#include "tests/helper/HelperTestSupport.h"

#include "tests/support/TestImages.h"

namespace helpertest {

QByteArray pngPicture(int width, int height)
{
    return zarotest::pngBytes(width, height, Qt::red);
}

} // namespace helpertest
