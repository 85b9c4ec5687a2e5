// Feeds arbitrary result.txt contents through the line reader and the field
// splitter, checking what the device list relies on.

#include "adb/DeviceListing.h"
#include "platform/TextFile.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    // fmemopen cannot open an empty buffer; an empty file is a trivial case.
    if (size == 0)
        return 0;
    std::FILE* stream = fmemopen(const_cast<unsigned char*>(data), size, "rb");
    if (!stream)
        return 0;
    platform::TextFileReader reader(stream);
    platform::FileErrorCause cause = platform::FileErrorCause::None;
    QByteArray line;
    size_t consumed = 0;
    while (reader.ReadString(line, cause)) {
        consumed += static_cast<size_t>(line.size());
        if (line.contains('\n'))
            std::abort(); // a line never holds its line end
        if (const auto serial = readyDeviceSerial(line)) {
            if (serial->contains(u'\t'))
                std::abort(); // a serial is one field
            if (!line.contains("\tdevice"))
                std::abort(); // only ready devices are listed
        }
        if (consumed > size)
            std::abort(); // lines never invent bytes
    }
    if (cause != platform::FileErrorCause::None)
        std::abort(); // a memory stream has no read errors
    return 0;
}
