/*
 * Carries an errno in the low 16 bits of a result code and turns codes into text for the user.
 */
#include "core/HResult.h"

#include "core/Texts.h"

#include <cstring>

namespace {
constexpr std::uint32_t ErrnoBase = 0xA0070000u;
}

HResult hresultFromErrno(int error)
{
    // Zero is refused because errnoFromHResult returns 0 for no errno; above 0xFFFF the number
    // would spill into the prefix.
    if (error <= 0 || error > 0xFFFF)
        return E_FAIL;
    return HResult(ErrnoBase | static_cast<std::uint32_t>(error));
}

int errnoFromHResult(HResult hr)
{
    // For example, 0xA0070002 yields 2, while 0x80070057 yields 0.
    if ((hr.code() & 0xFFFF0000u) != ErrnoBase)
        return 0;
    return static_cast<int>(hr.code() & 0xFFFFu);
}

QString messageForHResult(HResult hr)
{
    if (hr == REGDB_E_CLASSNOTREG)
        return Texts::classNotRegistered();
    if (hr == E_NOINTERFACE)
        return Texts::interfaceNotSupported();
    if (const int error = errnoFromHResult(hr)) {
        char buffer[256] = {};
        // The GNU variant may return a static string instead of filling the buffer.
        const char *text = strerror_r(error, buffer, sizeof buffer);
        return QString::fromLocal8Bit(text);
    }
    return Texts::oleError(hr.code());
}
