// HTTPDecode, which reads every POST reply and the reply headers, and the wire character
// sets that read the decoded bytes. Findings: a crash or sanitizer report, an output
// longer than its input, or HTTPEncode's output not decoding back to what it encoded.
#include "serverlink/HttpCoding.h"
#include "serverlink/WireCharset.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const QByteArray in(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray decoded = HTTPDecode(in);
    if (decoded.size() > in.size())
        std::abort();
    if (HTTPDecode(HTTPEncode(in)) != in)
        std::abort();
    for (const auto kind : {TWireCharset::Utf8, TWireCharset::Windows1252}) {
        const TWireCharset charset(kind);
        const QString text = charset.Decode(decoded);
        const QByteArray again = charset.Encode(text);
        // a single-byte code page reads every byte and writes it back unchanged, except
        // its five unassigned bytes
        if (kind == TWireCharset::Windows1252 && again.size() != decoded.size())
            std::abort();
        const QString query = charset.EncodeQuery(text);
        for (const QChar c : query)
            if (c.unicode() >= 0x80)
                std::abort();
    }
    return 0;
}
