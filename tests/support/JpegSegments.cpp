/*
 * Builds each header segment's payload byte by byte through a writer that appends big-endian
 * values to the segment's own Payload vector. The Exif and MPF payloads are small TIFF-style
 * structures whose offsets count from their "MM" byte-order mark. Their constexpr offsets are sums
 * of the sizes written before them and must change with any field added earlier. The writers emit
 * fixed layouts that the factory and its tests read back by position. InsertAfterSoi splices a
 * finished segment, with marker and length from SegmentBytes, right after an encoded JPEG's SOI.
 */
#include "tests/support/JpegSegments.h"

#include <stdexcept>
#include <tuple>

namespace fixtures {
namespace {

class TBigEndianWriter {
public:
    // Holds a reference, so the vector must outlive the writer; each call appends at the vector's
    // end.
    explicit TBigEndianWriter(std::vector<uint8_t>& bytes) : Bytes(bytes) {}

    void Text(std::string_view text) { Bytes.insert(Bytes.end(), text.begin(), text.end()); }
    void Zero() { Bytes.push_back(0); }
    void U8(uint8_t value) { Bytes.push_back(value); }
    void U16(uint16_t value)
    {
        U8(uint8_t(value >> 8));
        U8(uint8_t(value));
    }
    void U32(uint32_t value)
    {
        // The high half goes first, which gives big-endian order: 0x01020304 is written as 01 02
        // 03 04.
        U16(uint16_t(value >> 16));
        U16(uint16_t(value));
    }
    void Append(const std::vector<uint8_t>& more) { Bytes.insert(Bytes.end(), more.begin(), more.end()); }

private:
    std::vector<uint8_t>& Bytes;
};

// A 12-byte IFD entry whose value fits in the entry itself.
void IfdEntry(TBigEndianWriter& out, uint16_t tag, uint16_t type, uint32_t value)
{
    constexpr uint16_t Short = 3;
    out.U16(tag);
    out.U16(type);
    // Count 1, so the value always fits in the entry's 4-byte value field.
    out.U32(1);
    if (type == Short) {
        // A SHORT fills the first two bytes of the value field and is zero-padded after them; any
        // other type is written as a full 32-bit word.
        out.U16(uint16_t(value));
        out.U16(0);
    } else {
        out.U32(value);
    }
}

}  // namespace

TMarkerSegment MakeExifSegment(const std::vector<uint8_t>& thumbnail)
{
    constexpr uint16_t Short = 3, Long = 4;
    // IFD0 follows the 8-byte TIFF header: "MM", 42, and this offset.
    constexpr uint32_t Ifd0 = 8;
    // 8 + 2 + 12 + 4 = 26: IFD0's count, its single entry, and its next-IFD link.
    constexpr uint32_t Ifd1 = Ifd0 + 2 + 12 + 4;
    // 26 + 2 + 36 + 4 = 68: IFD1's count, its three entries and the final zero link. The thumbnail
    // starts there, so it closes the payload.
    constexpr uint32_t ThumbnailStart = Ifd1 + 2 + 3 * 12 + 4;

    TMarkerSegment segment{0xE1, {}};
    TBigEndianWriter out(segment.Payload);
    out.Text("Exif");
    out.Zero();
    out.Zero();
    out.Text("MM");  // TIFF header; offsets below count from here
    out.U16(42);
    out.U32(Ifd0);
    out.U16(1);
    IfdEntry(out, 0x0112, Short, 1);  // Orientation: top-left
    out.U32(Ifd1);
    out.U16(3);
    // IFD1's entries are in ascending tag order, and the tests read them by position.
    IfdEntry(out, 0x0103, Short, 6);  // Compression: JPEG thumbnail
    IfdEntry(out, 0x0201, Long, ThumbnailStart);
    IfdEntry(out, 0x0202, Long, uint32_t(thumbnail.size()));
    out.U32(0);  // no further IFD
    out.Append(thumbnail);
    return segment;
}

TMarkerSegment MakeXmpSegment()
{
    TMarkerSegment segment{0xE1, {}};
    TBigEndianWriter out(segment.Payload);
    out.Text("http://ns.adobe.com/xap/1.0/");
    out.Zero();
    out.Text("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
             " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
             "  <rdf:Description rdf:about=\"\" xmlns:dz=\"urn:diruruzuz:test:1.0/\"\n"
             "    dz:Raw=\"");
    // Raw bytes rather than escaped text, so the payload holds real FF D8 and FF D9 pairs.
    out.Append({0xFF, 0xD8, 0x20, 0xFF, 0xD9});
    out.Text("\"/>\n"
             " </rdf:RDF>\n"
             "</x:xmpmeta>\n");
    out.Text(std::string(256, ' '));  // the padding editors leave to grow the packet in place
    out.Text("\n<?xpacket end=\"w\"?>");
    return segment;
}

TMarkerSegment MakeIccSegment()
{
    // Bradford adaptation from D65 to D50 as display profiles carry it, with two entries
    // nudged so that the pairs FF D8 and FF D9 appear in the data.
    constexpr uint32_t Chad[9] = {0x00010C42, 0x000005DE, 0xFFD8F325, 0x00000793, 0x0000FD90,
                                  0xFFD9FBA1, 0xFFFFFDA2, 0x000003DC, 0x0000C06E};
    // The tag table is 16 bytes: the count and one 12-byte entry. The chad data is 44 bytes: type
    // signature, reserved word and nine values. The profile totals 188 bytes.
    constexpr uint32_t HeaderSize = 128, TagCount = 1, TagTable = 4 + 12 * TagCount;
    constexpr uint32_t ChadSize = 8 + 9 * 4;
    constexpr uint32_t ProfileSize = HeaderSize + TagTable + ChadSize;

    TMarkerSegment segment{0xE2, {}};
    TBigEndianWriter out(segment.Payload);
    out.Text("ICC_PROFILE");
    out.Zero();
    out.U8(1);  // chunk number
    out.U8(1);  // chunk count
    // The profile starts 14 bytes in, after the 12-byte identifier and the two chunk bytes, and
    // header padding is measured from here.
    const size_t profileStart = segment.Payload.size();
    out.U32(ProfileSize);
    out.Text("none");
    out.U32(0x02100000);  // version 2.1
    out.Text("mntrRGB XYZ ");
    // The six 16-bit date-and-time fields of the profile header.
    out.U16(2026), out.U16(1), out.U16(1), out.U16(0), out.U16(0), out.U16(0);
    out.Text("acsp");
    // Zero-pads the rest of the fixed 128-byte header.
    while (segment.Payload.size() < profileStart + HeaderSize)
        out.Zero();
    out.U32(TagCount);
    out.Text("chad");
    // The tag data follows the table directly, at offset 128 + 16 = 144 in the profile.
    out.U32(HeaderSize + TagTable);
    out.U32(ChadSize);
    out.Text("sf32");
    out.U32(0);
    for (uint32_t value : Chad)
        out.U32(value);
    return segment;
}

TMarkerSegment MakePhotoshopSegment(const std::vector<uint8_t>& thumbnail, int width, int height)
{
    constexpr uint32_t JpegRgbFormat = 1;
    // Rows are padded to a multiple of 4 bytes: a width of 80 gives (1920 + 31) / 32 * 4 = 240.
    const uint32_t rowBytes = (uint32_t(width) * 24 + 31) / 32 * 4;
    // The 28 bytes are the six words and two shorts written before the thumbnail.
    const uint32_t resourceSize = 28 + uint32_t(thumbnail.size());

    TMarkerSegment segment{0xED, {}};
    TBigEndianWriter out(segment.Payload);
    out.Text("Photoshop 3.0");
    out.Zero();
    out.Text("8BIM");
    out.U16(0x040C);  // thumbnail resource
    out.U16(0);       // empty Pascal name, padded to an even length
    out.U32(resourceSize);
    out.U32(JpegRgbFormat);
    out.U32(uint32_t(width));
    out.U32(uint32_t(height));
    out.U32(rowBytes);
    // The whole uncompressed size, 240 * 60 = 14400 for the 80x60 thumbnail.
    out.U32(rowBytes * uint32_t(height));
    out.U32(uint32_t(thumbnail.size()));
    out.U16(24);  // bits per pixel
    out.U16(1);   // planes
    out.Append(thumbnail);
    // Resource data is padded to an even length; the pad byte is not counted in resourceSize.
    if (resourceSize % 2 != 0)
        out.Zero();
    return segment;
}

TMarkerSegment MakeMpfSegment(uint32_t primarySize, uint32_t previewSize, uint32_t previewOffset)
{
    constexpr uint16_t Long = 4, Undefined = 7;
    constexpr uint16_t FieldCount = 3, ImageCount = 2;
    constexpr uint32_t IndexIfd = 8;
    // 8 + 2 + 36 + 4 = 50: the index IFD's count, its three fields and its next-IFD link, after
    // which the entry list starts.
    constexpr uint32_t EntryList = IndexIfd + 2 + FieldCount * 12 + 4;
    constexpr uint32_t RepresentativePrimary = 0x20030000, LargePreview = 0x00010002;

    TMarkerSegment segment{0xE2, {}};
    TBigEndianWriter out(segment.Payload);
    out.Text("MPF");
    out.Zero();
    out.Text("MM");  // MP header; offsets below count from here
    out.U16(42);
    out.U32(IndexIfd);
    out.U16(FieldCount);
    // The version's 4 bytes fit in the value field, so the field is written by hand rather than
    // through IfdEntry.
    out.U16(0xB000);  // MPFVersion "0100"
    out.U16(Undefined);
    out.U32(4);
    out.Text("0100");
    IfdEntry(out, 0xB001, Long, ImageCount);  // NumberOfImages
    out.U16(0xB002);                          // MPEntry, 16 bytes per image
    out.U16(Undefined);
    // The count is in bytes, 32 for two images, stored at EntryList from the byte-order mark.
    out.U32(16 * ImageCount);
    out.U32(EntryList);
    out.U32(0);  // no MP Attribute IFD
    // Each entry takes 16 bytes, so the payload's length never depends on the sizes and offsets
    // given. This is what lets AppendPreview overwrite a placeholder in place.
    for (const auto& [attribute, size, offset] : {std::tuple{RepresentativePrimary, primarySize, 0u},
                                                 std::tuple{LargePreview, previewSize, previewOffset}}) {
        out.U32(attribute);
        out.U32(size);
        out.U32(offset);
        out.U32(0);  // no dependent images
    }
    return segment;
}

TMarkerSegment MakeCommentSegment(std::string_view text)
{
    return {0xFE, std::vector<uint8_t>(text.begin(), text.end())};
}

std::vector<uint8_t> InsertAfterSoi(const std::vector<uint8_t>& jpeg, const TMarkerSegment& segment)
{
    // Rejects input without FF D8 at its start before anything is copied.
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        throw std::invalid_argument("not a JPEG: no SOI at its start");
    std::vector<uint8_t> result(jpeg.begin(), jpeg.begin() + 2);
    const std::vector<uint8_t> inserted = SegmentBytes(segment);
    result.insert(result.end(), inserted.begin(), inserted.end());
    result.insert(result.end(), jpeg.begin() + 2, jpeg.end());
    return result;
}

}  // namespace fixtures
