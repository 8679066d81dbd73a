// tagexport: writes an any-map as a single-image TIFF file through libtiff.
// The smallest fitting kind is chosen: bilevel for a bit map, gray of just
// enough bits for a gray map, and for a color map an 8-bit palette (at most
// 256 colors), gray (all colors gray) or 24-bit RGB. libtiff does all the
// encoding; this file only fills rows and fields.
//
// Gray samples of 1, 2, 4 and 8 bits never straddle a byte; 3, 5, 6 and 7 bit
// samples follow one another across bytes, as TIFF readers expect, and every
// row starts on a byte. Maxvals above 255 give 16-bit samples in host order.
//
// libtiff needs to seek in its output: unless standard output is a regular
// file, the file is built in memory through client I/O and written at the end.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "maplib/pnm.h"
#include "maplib/ppm.h"

// Reads one PNM map and picks a TIFF kind from its format; for color maps the kind comes from a
// histogram capped at 256 colors. It then fills a row buffer for each line and hands it to
// TIFFWriteScanline. Gray and bilevel rows go through pack_gray, palette rows through a color hash
// built from the histogram, and RGB rows through an inline scale to 8 bits. Output goes straight
// to descriptor 1 when that is a regular, non-appending file at offset 0. Otherwise the MemFile
// callbacks collect the whole file, which is copied to standard output only after TIFFClose has
// written the directory.
constexpr char usage[] =
    "[-none|-packbits|-lzw|-g3|-g4] [-msb2lsb|-lsb2msb] [-2d] [-fill] [-predictor n] "
    "[-rowsperstrip n] [pnmfile]";

namespace {

// A growing in-memory file for libtiff's client I/O.
struct MemFile {
    // Grows only in mem_write, through resize, which value-initializes any new bytes to zero.
    std::vector<unsigned char> data;
    // Offset of the next read or write; mem_seek may set it past data.size().
    std::size_t pos = 0;
};

// Copies from pos up to the end of data and advances pos. It returns 0 at or past the end and a
// short count near it, e.g. 10 bytes asked with 4 left gives 4.
tsize_t mem_read(thandle_t h, tdata_t buf, tsize_t size) {
    auto* m = static_cast<MemFile*>(h);
    if (size <= 0 || m->pos >= m->data.size()) return 0;
    const std::size_t n = std::min(static_cast<std::size_t>(size), m->data.size() - m->pos);
    std::memcpy(buf, m->data.data() + m->pos, n);
    m->pos += n;
    return static_cast<tsize_t>(n);
}

tsize_t mem_write(thandle_t h, tdata_t buf, tsize_t size) {
    auto* m = static_cast<MemFile*>(h);
    // A negative size is refused with -1, the error value libtiff checks for.
    if (size < 0) return -1;
    const auto n = static_cast<std::size_t>(size);
    try {
        // The end offset is found before growing; a bad_alloc while computing it or resizing
        // becomes the -1 error return.
        const std::size_t end = maplib::add_size(m->pos, n);
        if (end > m->data.size()) m->data.resize(end);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (n) std::memcpy(m->data.data() + m->pos, buf, n);
    m->pos += n;
    // The whole requested size is reported, since the buffer has grown to hold it.
    return size;
}

toff_t mem_seek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemFile*>(h);
    std::uint64_t base = 0;
    // SEEK_SET keeps base 0; SEEK_CUR measures from pos and SEEK_END from the current size.
    if (whence == SEEK_CUR) base = m->pos;
    else if (whence == SEEK_END) base = m->data.size();
    const std::uint64_t to = base + off;
    // Seeking past the end is allowed; a later write fills the gap with zeros.
    if (to < base || to > SIZE_MAX / 2) return static_cast<toff_t>(-1);
    // pos may now exceed data.size(); mem_read then returns 0 and mem_write resizes up to the new
    // end.
    m->pos = static_cast<std::size_t>(to);
    return to;
}

// Closing does nothing because main owns the MemFile. Declaring mem before tif makes it outlive
// TIFFClose, which still writes to it.
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemFile*>(h)->data.size(); }
// Returning 0 tells libtiff the file is not mapped, so it reads through mem_read instead.
int mem_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void mem_unmap(thandle_t, tdata_t, toff_t) {}

// Lets a unique_ptr run TIFFClose, which writes the directory, when the handle is reset or leaves
// scope.
struct TiffClose {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// Packs gray samples from the most significant bit down; a row starts on a byte.
void pack_gray(const pixel* row, int cols, unsigned maxval, int bits, unsigned char* out,
               std::size_t bytes) {
    // smax is the largest sample of the chosen width, e.g. 7 for 3 bits. Samples scale from maxval
    // to it by truncating division, so with maxval 100 and 7 bits a sample of 50 becomes 50 * 127
    // / 100 = 63.
    const unsigned smax = static_cast<unsigned>(pm_bitstomaxval(bits));
    auto scaled = [&](int x) -> unsigned {
        // Only the b component is read. It holds the gray of PBM and PGM xels and equals r and g
        // for an all-gray color map.
        const unsigned s = row[x].b;
        return maxval == smax ? s : static_cast<unsigned>(std::uint64_t{s} * smax / maxval);
    };
    if (bits == 8) {
        for (int x = 0; x < cols; ++x) out[x] = static_cast<unsigned char>(scaled(x));
        return;
    }
    // memcpy keeps host byte order, the order libtiff uses by default for a file it creates.
    if (bits == 16) {
        for (int x = 0; x < cols; ++x) {
            const auto v = static_cast<std::uint16_t>(scaled(x));
            std::memcpy(out + 2 * static_cast<std::size_t>(x), &v, 2);
        }
        return;
    }
    // Clearing first lets each sample be ORed in without masking bits left from the previous row.
    std::memset(out, 0, bytes);
    std::size_t bitpos = 0;
    for (int x = 0; x < cols; ++x) {
        const unsigned v = scaled(x);
        // At most 7 bits from bitpos: the sample spans at most two bytes.
        const unsigned shifted = v << (16 - bits - bitpos % 8);
        out[bitpos / 8] |= static_cast<unsigned char>(shifted >> 8);
        // Worked case with 3 bits at bitpos 6: the shift is 16 - 3 - 6 = 7. The high byte puts the
        // top two bits of v into bits 1 and 0 of the current byte, and the low byte puts v's last
        // bit into bit 7 of the next. Since 6 + 3 > 8, that second write is taken.
        if (bitpos % 8 + static_cast<std::size_t>(bits) > 8)
            out[bitpos / 8 + 1] |= static_cast<unsigned char>(shifted);
        bitpos += static_cast<std::size_t>(bits);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    pnm_init(&argc, argv);

    // Defaults are LZW, MSB-first fill, no Group 3 options and no predictor tag. rowsperstrip 0
    // means the strip height is derived from the row size later.
    int compression = COMPRESSION_LZW;
    int fillorder = FILLORDER_MSB2LSB;
    long g3options = 0;
    short predictor = 0;
    long rowsperstrip = 0;
    int a = 1;
    // Any argument not starting with '-', or a lone '-', ends the options; the lone dash is then
    // taken as the input name.
    for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
        // Each pm_keymatch call accepts abbreviations with the given minimum length. A later
        // compression or fill option overrides an earlier one, while -2d and -fill accumulate as
        // bits.
        if (pm_keymatch(argv[a], "-none", 2)) compression = COMPRESSION_NONE;
        else if (pm_keymatch(argv[a], "-packbits", 3)) compression = COMPRESSION_PACKBITS;
        else if (pm_keymatch(argv[a], "-lzw", 3)) compression = COMPRESSION_LZW;
        else if (pm_keymatch(argv[a], "-g3", 3)) compression = COMPRESSION_CCITTFAX3;
        else if (pm_keymatch(argv[a], "-g4", 3)) compression = COMPRESSION_CCITTFAX4;
        else if (pm_keymatch(argv[a], "-msb2lsb", 3)) fillorder = FILLORDER_MSB2LSB;
        else if (pm_keymatch(argv[a], "-lsb2msb", 3)) fillorder = FILLORDER_LSB2MSB;
        else if (pm_keymatch(argv[a], "-2d", 2)) g3options |= GROUP3OPT_2DENCODING;
        else if (pm_keymatch(argv[a], "-fill", 2)) g3options |= GROUP3OPT_FILLBITS;
        else if (pm_keymatch(argv[a], "-predictor", 3)) {
            // The value is the next argument; it must parse as 1 or 2, and is written only with
            // LZW.
            if (++a >= argc || std::sscanf(argv[a], "%hd", &predictor) != 1) pm_usage(usage);
            if (predictor != 1 && predictor != 2) pm_usage(usage);
        } else if (pm_keymatch(argv[a], "-rowsperstrip", 2)) {
            if (++a >= argc || std::sscanf(argv[a], "%ld", &rowsperstrip) != 1) pm_usage(usage);
            // An explicit strip height must be positive, since 0 stays reserved for the automatic
            // height.
            if (rowsperstrip <= 0) pm_usage(usage);
        } else {
            pm_usage(usage);
        }
    }
    const char* docname = "Standard Input";
    FILE* in = stdin;
    // At most one file name may follow the options; any further argument is a usage error.
    if (a < argc) {
        docname = argv[a];
        in = pm_openr(argv[a++]);
    }
    if (a < argc) pm_usage(usage);

    int cols, rows, format;
    xelval maxval;
    xel** xels = pnm_readpnm(in, &cols, &rows, &maxval, &format);
    maplib::Array<xel> pixels(xels, cols, rows);
    pm_close(in);
    // libtiff writes a file without strips for these, which no reader takes.
    if (cols == 0 || rows == 0) pm_error("cannot write an image of %d x %d pixels as TIFF", cols, rows);

    enum class Kind { bilevel, grayscale, rgb, palette };
    Kind kind;
    std::unique_ptr<colorhist_item, maplib::ColorHistFree> hist;
    int colors = 0;
    // PBM and PGM input go straight to bilevel and grayscale; every other format is treated as
    // color and its colors are counted.
    switch (maplib::format_type(format)) {
        case PBM_TYPE: kind = Kind::bilevel; break;
        case PGM_TYPE: kind = Kind::grayscale; break;
        default:
            pm_message("computing colormap...");
            // The cap of 256 is the most an 8-bit palette can index; with more colors
            // ppm_computecolorhist returns null.
            hist.reset(ppm_computecolorhist(pixels.rows(), cols, rows, 256, &colors));
            if (!hist) {
                pm_message("Too many colors - proceeding to write a 24-bit RGB file.");
                pm_message("If you want an 8-bit palette file, try doing a 'palettize %d'.", 256);
                kind = Kind::rgb;
            } else {
                pm_message("%d colors found", colors);
                bool allgray = true;
                // The scan stops at the first color whose components differ. A map whose colors
                // are all gray gets the grayscale photometric and a gray bit depth.
                for (int i = 0; i < colors && allgray; ++i) {
                    const pixel& c = hist.get()[i].color;
                    allgray = c.r == c.g && c.g == c.b;
                }
                kind = allgray ? Kind::grayscale : Kind::palette;
            }
    }

    int samplesperpixel = 1, bitspersample = 8, photometric = PHOTOMETRIC_MINISBLACK;
    const auto ucols = static_cast<std::size_t>(cols);
    std::size_t bytesperrow = 0;
    switch (kind) {
        case Kind::bilevel:
            bitspersample = 1;
            // One bit per pixel rounded up to whole bytes, e.g. 10 columns take 2 bytes.
            bytesperrow = (ucols + 7) / 8;
            break;
        case Kind::grayscale:
            // Bits are the fewest that hold maxval, e.g. maxval 100 gives 7 and maxval 1000 gives
            // 10. Anything above 8 is raised to 16, since pack_gray handles only 1 to 8 and 16.
            bitspersample = pm_maxvaltobits(maxval);
            if (bitspersample > 8) bitspersample = 16;
            // Below 16 bits, samples are packed as (cols * bits + 7) / 8 bytes, e.g. 5 columns of
            // 3 bits take 2 bytes.
            bytesperrow = bitspersample == 16
                              ? maplib::mul_size(ucols, 2)
                              : (maplib::mul_size(ucols, static_cast<std::size_t>(bitspersample)) + 7) / 8;
            break;
        case Kind::rgb:
            samplesperpixel = 3;
            photometric = PHOTOMETRIC_RGB;
            // RGB keeps the default 8 bits per sample whatever maxval is, with three samples per
            // pixel.
            bytesperrow = maplib::mul_size(ucols, 3);
            break;
        case Kind::palette:
            photometric = PHOTOMETRIC_PALETTE;
            // One 8-bit color map index per pixel.
            bytesperrow = ucols;
            break;
    }
    // The automatic height aims at about 8192 bytes per strip, e.g. 3000-byte rows give 2 rows per
    // strip. Rows wider than 8192 bytes still get 1.
    if (rowsperstrip == 0)
        rowsperstrip = std::max<long>(1, 8192 / static_cast<long>(std::max<std::size_t>(bytesperrow, 1)));

    MemFile mem;
    // libtiff places the file at offset 0 and reads its own size back, which
    // only a regular file at its start (not appending) gives; /dev/null seeks
    // but holds nothing.
    struct stat st;
    // In append mode every write goes to the end whatever libtiff seeks to, so such a file is also
    // sent through memory.
    const int flags = fcntl(1, F_GETFL);
    const bool seekable = fstat(1, &st) == 0 && S_ISREG(st.st_mode) && flags != -1 && !(flags & O_APPEND) &&
                          lseek(1, 0, SEEK_CUR) == 0;
    // Anything already buffered in stdout is flushed before libtiff writes to descriptor 1
    // directly, so the two cannot interleave.
    std::fflush(stdout);
    std::unique_ptr<TIFF, TiffClose> tif(
        seekable ? TIFFFdOpen(1, "Standard Output", "w")
                 : TIFFClientOpen("Standard Output", "w", &mem, mem_read, mem_write, mem_seek, mem_close,
                                  mem_size, mem_map, mem_unmap));
    if (!tif) pm_error("error opening standard output as TIFF file");

    std::vector<unsigned char> buf;
    try {
        // One packed row plus a spare byte, reused for every row.
        buf.resize(bytesperrow + 1);
    } catch (const std::bad_alloc&) {
        pm_error("can't allocate memory for row buffer");
    }

    TIFF* t = tif.get();
    // Every tag is set before the first TIFFWriteScanline, which fixes the strip layout.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(cols));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(rows));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bitspersample);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    // Group 3 options and the predictor are set only together with their own compression.
    if (compression == COMPRESSION_CCITTFAX3 && g3options)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, static_cast<std::uint32_t>(g3options));
    if (compression == COMPRESSION_LZW && predictor) TIFFSetField(t, TIFFTAG_PREDICTOR, predictor);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_FILLORDER, fillorder);
    TIFFSetField(t, TIFFTAG_DOCUMENTNAME, docname);
    TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, "converted PNM file");
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samplesperpixel);
    // The strip height is clamped to the range of the 32-bit tag.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                 static_cast<std::uint32_t>(std::min<long>(rowsperstrip, UINT32_MAX)));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);

    std::unique_ptr<ColorHash, maplib::ColorHashFree> hash;
    // hist is non-null only for a color map of at most 256 colors, so this runs for the palette
    // kind and for the all-gray case.
    if (hist) {
        // libtiff takes 2^bits entries of each array; those past the colors are 0.
        const std::size_t entries = std::size_t{1} << std::max(bitspersample, 8);
        std::vector<std::uint16_t> red(entries), green(entries), blue(entries);
        for (int i = 0; i < colors; ++i) {
            const pixel& c = hist.get()[i].color;
            // Entries scale to the 16-bit range of TIFF color maps, e.g. 128 at maxval 255 becomes
            // 128 * 65535 / 255 = 32896.
            red[i] = static_cast<std::uint16_t>(std::uint32_t{c.r} * 65535 / maxval);
            green[i] = static_cast<std::uint16_t>(std::uint32_t{c.g} * 65535 / maxval);
            blue[i] = static_cast<std::uint16_t>(std::uint32_t{c.b} * 65535 / maxval);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        // The hash maps each color to its histogram index, which is also its color map entry; the
        // histogram is freed once both exist.
        hash.reset(ppm_colorhisttocolorhash(hist.get(), colors));
        hist.reset();
    }

    unsigned char* out = buf.data();
    for (int y = 0; y < rows; ++y) {
        const xel* row = pixels[y].data();
        switch (kind) {
            case Kind::rgb:
                for (int x = 0; x < cols; ++x) {
                    const pixel& p = row[x];
                    unsigned char* o = out + 3 * static_cast<std::size_t>(x);
                    // At maxval 255 samples are copied as they are. Otherwise they scale down by
                    // truncation, e.g. 512 at maxval 1023 becomes 127.
                    if (maxval == 255) {
                        o[0] = static_cast<unsigned char>(p.r);
                        o[1] = static_cast<unsigned char>(p.g);
                        o[2] = static_cast<unsigned char>(p.b);
                    } else {
                        o[0] = static_cast<unsigned char>(std::uint32_t{p.r} * 255 / maxval);
                        o[1] = static_cast<unsigned char>(std::uint32_t{p.g} * 255 / maxval);
                        o[2] = static_cast<unsigned char>(std::uint32_t{p.b} * 255 / maxval);
                    }
                }
                break;
            case Kind::palette:
                for (int x = 0; x < cols; ++x) {
                    // Every color of the map was counted into the histogram, so a failed lookup
                    // stops the program with the pixel's position.
                    const int index = ppm_lookupcolor(hash.get(), &row[x]);
                    if (index < 0)
                        pm_error("color not found?!?  row=%d col=%d  r=%d g=%d b=%d", y, x, row[x].r,
                                 row[x].g, row[x].b);
                    out[x] = static_cast<unsigned char>(index);
                }
                break;
            case Kind::bilevel:
            case Kind::grayscale:
                pack_gray(row, cols, maxval, bitspersample, out, bytesperrow);
                break;
        }
        // Rows go out in order with sample 0, as contiguous planar configuration needs; a negative
        // return stops with the row number.
        if (TIFFWriteScanline(t, out, static_cast<std::uint32_t>(y), 0) < 0)
            pm_error("failed a scanline write on row %d", y);
    }
    TIFFFlushData(t);
    // TIFFClose writes the directory; only then is the file complete.
    if (!TIFFFlush(t)) pm_error("error writing the TIFF file");
    // Resetting the handle runs TIFFClose, which writes the directory, into mem when writing to
    // memory. The copy below must come after it.
    tif.reset();

    if (!seekable) {
        // The in-memory file goes out in one fwrite; a short count is reported as a write error.
        if (!mem.data.empty() && std::fwrite(mem.data.data(), 1, mem.data.size(), stdout) != mem.data.size())
            pm_perror("error writing standard output");
    }
    pm_close(stdout);
    return 0;
}
