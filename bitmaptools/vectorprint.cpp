// vectorprint: turns a bit map into an EPS line drawing centred on a letter page.
// Every horizontal run of black pixels becomes one stroked line a pixel thick.
// The body is "length gap letter" triples: a draws a run, b moves to the next
// row, c does both; m, n and o first stroke the path so far, which happens
// whenever the path's weight passes 1000, keeping paths short for the printer.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "maplib/pbm.h"

namespace {

constexpr char usage[] = "[ -dpi n ] [ pbmfile ]";

constexpr const char* prolog[] = {
    "/a { 0 rmoveto 0 rlineto } def",
    "/b { 0 row 1 add dup /row exch def moveto } def",
    "/c { a b } def",
    "/m { currentpoint stroke newpath moveto a } def",
    "/n { currentpoint stroke newpath moveto b } def",
    "/o { currentpoint stroke newpath moveto c } def",
    "/row 0 def",
    "newpath 0 0 moveto",
};

// A bounding box coordinate: truncated toward zero, without going through int.
void put_truncated(double v) { std::printf("%.0f", std::trunc(v) + 0.0); }

class Body {
public:
    // One run of the current row; the previous one, if any, goes out first.
    void run(int gap, int length) {
        if (pending_) std::printf("%d %d %c ", pending_length_, pending_gap_, letter('a', 'm', 2));
        pending_ = true;
        pending_gap_ = gap;
        pending_length_ = length;
    }
    void end_row() {
        if (pending_)
            std::printf("%d %d %c\n", pending_length_, pending_gap_, letter('c', 'o', 3));
        else
            std::printf("%c\n", letter('b', 'n', 1));
        pending_ = false;
    }

private:
    // The path gains weight with every command; past 1000 it is stroked.
    char letter(char plain, char stroking, int weight) {
        counter_ += weight;
        if (counter_ > 1000) {
            counter_ = 2;
            return stroking;
        }
        return plain;
    }

    int counter_ = 2;
    bool pending_ = false;
    int pending_gap_ = 0;
    int pending_length_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    pbm_init(&argc, argv);
    float dpi = 300.0f;
    int a = 1;
    if (argc > 1 && std::strcmp(argv[1], "-dpi") == 0) {
        if (argc == 2) pm_usage(usage);
        std::sscanf(argv[2], "%f", &dpi);  // not a number: the default stays
        a = 3;
    }
    if (argc - a > 1) pm_usage(usage);
    // Pixels per inch scale the page; zero, negative or endless makes no page.
    if (!(dpi > 0.0f) || !std::isfinite(dpi)) pm_error("resolution must be a positive number, not %g", dpi);
    const char* title = a < argc ? argv[a] : "noname";
    FILE* in = a < argc ? pm_openr(argv[a]) : stdin;

    int cols, rows, format;
    pbm_readpbminit(in, &cols, &rows, &format);
    // Single precision, divided first and then multiplied, as the page is laid out.
    const float w = static_cast<float>(static_cast<double>(static_cast<float>(cols) / dpi) * 72.0);
    const float h = static_cast<float>(static_cast<double>(static_cast<float>(rows) / dpi) * 72.0);
    if (!std::isfinite(w) || !std::isfinite(h))
        pm_error("a %d x %d bit map at %g dpi is too large for a page", cols, rows, dpi);

    std::printf("%%!PS-Adobe-2.0 EPSF-2.0\n%%%%Creator: vectorprint\n%%%%Title: %s\n", title);
    std::printf("%%%%BoundingBox: ");
    put_truncated(305.5 - w / 2);
    std::putchar(' ');
    put_truncated(395.5 - h / 2);
    std::putchar(' ');
    put_truncated(306.5 + w / 2);
    std::putchar(' ');
    put_truncated(396.5 + h / 2);
    std::printf("\n%%%%EndComments\n%%%%EndProlog\ngsave\n");
    std::printf("%f %f translate\n", 306.0 - w / 2, 396.0 + h / 2);
    std::printf("72 %f div dup neg scale\n", static_cast<double>(dpi));
    for (const char* line : prolog) std::printf("%s\n", line);

    maplib::Row<bit> row(cols);
    Body body;
    for (int y = 0; y < rows; ++y) {
        pbm_readpbmrow(in, row.data(), cols, format);
        for (int x = 0; x < cols;) {
            const int start = x;
            while (x < cols && row[x] == PBM_WHITE) ++x;
            const int black = x;
            while (x < cols && row[x] != PBM_WHITE) ++x;
            if (x > black) body.run(black - start, x - black);
        }
        body.end_row();
    }
    std::printf("stroke grestore showpage\n%%%%Trailer\n");
    pm_close(in);
    return 0;
}
