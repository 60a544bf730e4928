#pragma once

#include <QString>
#include <cstdint>

// A COM-style result code, the one result type of both graphs. Negative (severity bit set) means failure.
class HResult {
public:
    constexpr HResult() = default;
    constexpr explicit HResult(std::uint32_t code)
        : m_code(code)
    {
    }
    constexpr std::uint32_t code() const { return m_code; }
    constexpr bool succeeded() const { return (m_code & 0x80000000u) == 0; }
    constexpr bool failed() const { return !succeeded(); }
    friend constexpr bool operator==(HResult a, HResult b) { return a.m_code == b.m_code; }
    friend constexpr bool operator!=(HResult a, HResult b) { return a.m_code != b.m_code; }

private:
    std::uint32_t m_code = 0;
};

inline constexpr HResult S_OK{0x00000000u};
inline constexpr HResult S_FALSE{0x00000001u};
inline constexpr HResult VFW_S_PARTIAL_RENDER{0x00040242u}; // some streams of a file have no decoder
inline constexpr HResult E_NOTIMPL{0x80004001u};
inline constexpr HResult E_NOINTERFACE{0x80004002u};
inline constexpr HResult E_POINTER{0x80004003u};
inline constexpr HResult E_ABORT{0x80004004u};
inline constexpr HResult E_FAIL{0x80004005u};
inline constexpr HResult E_UNEXPECTED{0x8000FFFFu};
inline constexpr HResult E_OUTOFMEMORY{0x8007000Eu};
inline constexpr HResult E_INVALIDARG{0x80070057u};
inline constexpr HResult REGDB_E_CLASSNOTREG{0x80040154u};
inline constexpr HResult VFW_E_ALREADY_CONNECTED{0x80040204u};
inline constexpr HResult VFW_E_CANNOT_RENDER{0x80040218u};
inline constexpr HResult VFW_E_NO_ACCEPTABLE_TYPES{0x80040207u};
inline constexpr HResult VFW_E_INVALID_DIRECTION{0x80040208u};
inline constexpr HResult VFW_E_NOT_CONNECTED{0x80040209u};
inline constexpr HResult VFW_E_NOT_STOPPED{0x80040224u};
inline constexpr HResult VFW_E_WRONG_STATE{0x80040227u};
inline constexpr HResult VFW_E_TYPE_NOT_ACCEPTED{0x8004022Au};
inline constexpr HResult VFW_E_INVALID_FILE_FORMAT{0x8004022Fu};
inline constexpr HResult VFW_E_UNKNOWN_FILE_TYPE{0x80040240u};
inline constexpr HResult VFW_E_UNSUPPORTED_STREAM{0x80040265u};

// A failure that carries a system error number (errno). Windows packs its system errors as
// 0x8007xxxx; ours set the customer bit as well (0xA007xxxx) so that no Windows code such as
// E_INVALIDARG is mistaken for an errno.
HResult hresultFromErrno(int error);
// The errno carried by a code of hresultFromErrno, or 0.
int errnoFromHResult(HResult hr);

// The user's text for a failure code: "Class not registered", "Interface not supported", the system's
// text of a carried errno, else "OLE error XXXXXXXX" (the graphs' own codes have no text of their own: a
// filter that fails with one says why in its error text).
QString messageForHResult(HResult hr);
