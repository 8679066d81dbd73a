// The documentation is checked against the built tools: every tool has a
// page and every page a tool, pages render cleanly and show the tool's own
// usage text, and the commands of the pages, the README and the gallery
// script run and do what they say.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats.h"
#include "harness.h"

using namespace testing_tools;
namespace fs = std::filesystem;

namespace {

// The source tree: this file lives in its tests/ folder.
const fs::path source_dir = fs::path(__FILE__).parent_path().parent_path();
// Pages sit here as <name>.<section>, and pages() reads them by extension.
const fs::path man_dir = source_dir / "man";

// Lists the names of regular files in TOOL_DIR whose owner-execute bit is set, sorted. A missing
// TOOL_DIR gives an empty list, which the first Docs test turns into a failure.
std::vector<std::string> built_tools() {
    std::vector<std::string> tools;
    if (!fs::is_directory(TOOL_DIR)) return tools;
    for (const auto& e : fs::directory_iterator(TOOL_DIR)) {
        struct stat st {};
        if (e.is_regular_file() && stat(e.path().c_str(), &st) == 0 && (st.st_mode & S_IXUSR))
            tools.push_back(e.path().filename().string());
    }
    std::sort(tools.begin(), tools.end());
    return tools;
}

// Names of the pages of a section (tool names for section 1).
std::vector<std::string> pages(const std::string& section) {
    // Takes the stems of files whose extension is the section, so man/darken.1 gives darken for
    // section 1; the list is empty when man_dir is absent.
    std::vector<std::string> names;
    if (!fs::is_directory(man_dir)) return names;
    for (const auto& e : fs::directory_iterator(man_dir))
        if (e.path().extension() == "." + section) names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Splits on newlines without keeping them; a final newline adds no empty last line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Strips spaces and tabs only, not newlines; an all-blank string gives an empty one.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Turns each run of spaces, tabs and newlines into one space and drops blanks at both ends, so "
// a \n\tb " becomes "a b". Rendered roff and printed usage text are both compared in this form.
std::string collapse_blanks(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    return trim(out);
}

// ---- roff text as the reader sees it

// Special characters by name, as \(xx or \[name].
const std::map<std::string, std::string> roff_chars = {
    {"aq", "'"}, {"dq", "\""}, {"ga", "`"}, {"ti", "~"}, {"ha", "^"}, {"rs", "\\"}, {"lq", "\""},
    {"rq", "\""}, {"oq", "'"}, {"cq", "'"}, {"em", "-"}, {"en", "-"}, {"hy", "-"}, {"mi", "-"},
    {"-", "-"}, {"bu", "*"}, {"mu", "x"}, {"sl", "/"}, {"ba", "|"}, {"bv", "|"},
};

// The text of one roff line with its escapes resolved; throws on an escape
// that could not be typed by the reader as shown.
std::string unroff(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        // A backslash that ends the line would join it to the next in roff; here it just ends the
        // text.
        if (++i >= line.size()) break;  // a continued line
        const char c = line[i];
        switch (c) {
            case '-': out += '-'; break;
            case 'e': case '\\': out += '\\'; break;
            case '.': out += '.'; break;
            case ' ': case '~': out += ' '; break;
            // Zero-width and spacing escapes such as \& add nothing to what the reader types.
            case '&': case '|': case '^': case 'c': case ':': case '/': case ',': break;
            case '"': return out;  // a comment runs to the end of the line
            case 'f':  // font changes leave the text as it is
                // Skips the font name. For \f(XX, i moves three ahead onto the name's last letter;
                // \f[...] jumps to the closing bracket; \fB and the like skip one letter. So
                // "\fBb\fR" yields "b".
                if (i + 1 < line.size() && line[i + 1] == '(') i += 3;
                else if (i + 1 < line.size() && line[i + 1] == '[') i = line.find(']', i);
                else ++i;
                // Only the bracket form can leave i at npos, and throwing here also keeps the loop
                // from stepping on from npos.
                if (i == std::string::npos) throw std::runtime_error("unclosed \\f[ in: " + line);
                break;
            // Named characters come from roff_chars, so \(aq gives ' and \[dq] gives ". A name
            // missing from the table throws, so an example cannot quietly hold a character the
            // test cannot map.
            case '(': case '[': {
                std::string name;
                if (c == '(') {
                    // Takes the two characters after the parenthesis; near the end of a line
                    // substr returns fewer, and the table lookup then decides.
                    name = line.substr(i + 1, 2);
                    i += 2;
                } else {
                    const auto end = line.find(']', i);
                    if (end == std::string::npos) throw std::runtime_error("unclosed \\[ in: " + line);
                    name = line.substr(i + 1, end - i - 1);
                    i = end;
                }
                const auto it = roff_chars.find(name);
                if (it == roff_chars.end()) throw std::runtime_error("unknown character \\(" + name + " in: " + line);
                out += it->second;
                break;
            }
            default:
                // Any other escape, such as the \*( string interpolation, throws; callers treat
                // that as the page failing its check.
                throw std::runtime_error(std::string("unknown escape \\") + c + " in: " + line);
        }
    }
    return out;
}

// Arguments of a macro line, quotes honoured ("" inside quotes is one ").
std::vector<std::string> macro_args(const std::string& rest) {
    std::vector<std::string> args;
    std::size_t i = 0;
    // Splits the text after the macro name on spaces. A quoted argument may hold spaces, a doubled
    // quote inside it stands for one quote, and an unclosed quote runs to the end of the line.
    // Runs of spaces yield no empty arguments.
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ') ++i;
        if (i >= rest.size()) break;
        std::string a;
        if (rest[i] == '"') {
            for (++i; i < rest.size(); ++i) {
                if (rest[i] == '"') {
                    if (i + 1 < rest.size() && rest[i + 1] == '"') {
                        a += '"';
                        ++i;
                    } else {
                        // Steps past the closing quote so that the next argument starts after it.
                        ++i;
                        break;
                    }
                } else {
                    a += rest[i];
                }
            }
        } else {
            while (i < rest.size() && rest[i] != ' ') a += rest[i++];
        }
        args.push_back(a);
    }
    return args;
}

// Holds one manual page as its lines plus its .SH sections. Lines before the first .SH are kept
// only in lines, and a repeated section name appends to the same body entry.
struct Page {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::string> sections;                     // .SH names in order
    std::map<std::string, std::vector<std::string>> body;  // lines of each section
};

Page read_page(const std::string& file) {
    Page p;
    p.name = fs::path(file).filename().string();
    p.lines = lines_of(read_file(file));
    std::string current;
    for (const std::string& line : p.lines) {
        // Matches .SH alone or followed by a space, so a longer request name that starts with .SH
        // opens no section. The heading's arguments are rejoined with single spaces, giving names
        // such as EXIT STATUS.
        if (line.rfind(".SH", 0) == 0 && (line.size() == 3 || line[3] == ' ')) {
            const auto args = macro_args(line.substr(3));
            current = "";
            for (const auto& a : args) current += (current.empty() ? "" : " ") + a;
            p.sections.push_back(current);
            continue;
        }
        // Lines before the first .SH, or after a .SH with no argument, belong to no section.
        if (!current.empty()) p.body[current].push_back(line);
    }
    return p;
}

// The words of a section as rendered, blanks collapsed: font macros joined
// the way roff joins them, other requests dropped.
std::string section_text(const std::vector<std::string>& body) {
    std::string text;
    for (const std::string& line : body) {
        if (line.empty()) continue;
        // Only lines starting with . or ' are requests; every other line is text and is resolved
        // as it stands.
        if (line[0] != '.' && line[0] != '\'') {
            text += unroff(line) + " ";
            continue;
        }
        const auto sp = line.find(' ');
        // The macro name runs from after the control character to the first space, so ".RI [
        // ppmfile ]" has macro RI and arguments [, ppmfile and ].
        const std::string macro = line.substr(1, sp == std::string::npos ? std::string::npos : sp - 1);
        const auto args = sp == std::string::npos ? std::vector<std::string>{} : macro_args(line.substr(sp));
        std::string joined;
        // Single-font macros print their arguments with spaces between them.
        if (macro == "B" || macro == "I" || macro == "SM" || macro == "SB") {
            for (const auto& a : args) joined += (joined.empty() ? "" : " ") + a;
        } else if (macro.size() == 2 && std::string("BIR").find(macro[0]) != std::string::npos &&
                   std::string("BIR").find(macro[1]) != std::string::npos) {
            for (const auto& a : args) joined += a;
        } else if (macro == "SY") {
            for (const auto& a : args) joined += a;
        } else if (macro == "OP") {
            joined = "[";
            for (std::size_t i = 0; i < args.size(); ++i) joined += (i ? " " : "") + args[i];
            joined += "]";
        } else {
            // Any other request, such as .PP or .TP, breaks words but adds no text.
            text += " ";
            continue;
        }
        // Escapes are resolved after joining, so quoted arguments keep their escapes until this
        // point.
        text += unroff(joined) + " ";
    }
    return collapse_blanks(text);
}

// ---- running commands

// The standard inputs of the examples, made here, and the foreign samples.
void write_inputs(const std::string& dir) {
    // Each picture is 64 x 48, and the formulas keep every value within its maxval. For example, x
    // * 4 reaches 252 and y * 5 reaches 235 at maxval 255, while x * 1024 + y reaches 64559 at
    // maxval 65535.
    const int w = 64, h = 48;
    std::vector<int> photo, photo16, gray, other, page;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            photo.insert(photo.end(), {x * 4, y * 5, (x * y + 3 * x) % 256});
            photo16.insert(photo16.end(), {x * 1024 + y, y * 1365, (x * y * 17) % 65536});
            gray.push_back((x * 3 + y * 2) % 256);
            // other.ppm is a checkerboard of 8-pixel squares with green ramping from 0 at the left
            // to 255 at the right.
            const bool check = ((x / 8) + (y / 8)) % 2 == 0;
            other.insert(other.end(), {check ? 230 : 20, (x * 255) / (w - 1), check ? 40 : 200});
            const bool rect = x >= 6 && x < 26 && y >= 6 && y < 22;
            // page.pbm draws a rectangle, a disc whose squared radius is under 120, a bar and
            // three single pixels.
            const bool disc = (x - 44) * (x - 44) + (y - 28) * (y - 28) < 120;
            const bool bar = y >= 38 && y < 41 && x >= 4 && x < 60;
            const bool speck = (x == 3 && y == 44) || (x == 58 && y == 5) || (x == 30 && y == 30);
            page.push_back(rect || disc || bar || speck ? 1 : 0);
        }
    }
    std::vector<int> logo, logo_bits;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The logo is the diamond |x - 8| + |y - 6| < 6 on white; its bit map also sets the
            // one-pixel border.
            const bool in = std::abs(x - 8) + std::abs(y - 6) < 6;
            logo.insert(logo.end(), {in ? 200 : 255, in ? 30 : 255, in ? 60 : 255});
            logo_bits.push_back(in || y == 0 || y == 11 || x == 0 || x == 15 ? 1 : 0);
        }
    }
    // Scripts run with dir as their folder, so examples can use these file names directly.
    write_file(dir + "/photo.ppm", ppm(w, h, 255, photo));
    write_file(dir + "/photo16.ppm", ppm(w, h, 65535, photo16));
    write_file(dir + "/photo.pgm", pgm(w, h, 255, gray));
    write_file(dir + "/other.ppm", ppm(w, h, 255, other));
    write_file(dir + "/page.pbm", pbm(w, h, page));
    write_file(dir + "/logo.ppm", ppm(16, 12, 255, logo));
    write_file(dir + "/logo.pbm", pbm(16, 12, logo_bits));
    write_file(dir + "/text.txt",
               "The quick brown fox\njumps over the lazy dog.\n+___ _____\nmaptools 1.0\n");
    testing_formats::write_sample_files(dir);
}

// Runs a script with bash -e -o pipefail in dir, the built tools first on
// PATH. The script itself is kept outside dir.
Result run_script(const std::string& dir, const std::string& script) {
    // These are static, so every script of the process lands in one folder that lives until exit,
    // named script1.sh, script2.sh and so on. Keeping scripts out of dir stops them from being
    // counted among a test's outputs.
    static TempDir scripts;
    static int n = 0;
    const std::string path = scripts.write("script" + std::to_string(++n) + ".sh", script);
    const char* env_path = std::getenv("PATH");
    // TOOL_DIR comes first, so the built tools shadow any installed programs of the same name;
    // when PATH is unset the search falls back to /usr/bin:/bin.
    const std::string search = std::string(TOOL_DIR) + ":" + (env_path ? env_path : "/usr/bin:/bin");
    // timeout caps each script at 300 seconds. -e stops at the first failing command, and pipefail
    // makes a pipeline fail when any stage fails, so a failing tool early in a chain is not hidden
    // by a later one.
    return run_program("env", {"PATH=" + search, "timeout", "300", "bash", "-e", "-o", "pipefail", path}, "", dir);
}

std::string describe(const Result& r, const std::string& script) {
    return "status " + std::to_string(r.status) + "\n--- script\n" + script + "--- stderr\n" + r.err;
}

// ---- the usage text a tool prints

// The text after "usage: tool " that the tool prints when its command line is
// wrong, blanks collapsed; empty when none of the tries provokes it.
std::string usage_line(const std::string& tool) {
    TempDir dir;
    const std::string empty = dir.write("empty", "");
    // The tries run in order: an unknown option, nine copies of an empty file as too many
    // operands, no arguments with empty standard input, and an unknown option with a file. The
    // first try whose stderr holds "usage: tool " in any case is used.
    const std::vector<std::vector<std::string>> tries = {
        {"-zzzz"}, std::vector<std::string>(9, empty), {}, {"-zzzz", empty}};
    for (const auto& args : tries) {
        const Result r = run_tool(tool, args, "", dir.path());
        std::string lower = r.err;
        // Lowering byte by byte keeps the length, so the offset found in lower is also valid in
        // r.err, whose original case is what gets returned.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::string key = "usage: " + tool + " ";
        const auto at = lower.find(key);
        if (at == std::string::npos) continue;
        return collapse_blanks(r.err.substr(at + key.size()));
    }
    return "";
}

// ---- README

std::string readme() { return read_file((source_dir / "README.md").string()); }

// A \| is a literal bar inside the cell, and every other bar ends a cell. The bars at the row's
// edges leave one empty cell at each end, which is dropped, so "| `a` | x \| y |" gives `a` and x
// | y.
std::vector<std::string> split_cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (row[i] == '|') {
            cells.push_back(trim(cell));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    cells.push_back(trim(cell));
    // the outer bars leave an empty cell at each end
    if (!cells.empty() && cells.front().empty()) cells.erase(cells.begin());
    if (!cells.empty() && cells.back().empty()) cells.pop_back();
    return cells;
}

std::string unquote_code(const std::string& cell) {
    // Returns the text between a leading and a trailing backquote, or empty when the cell is not
    // so wrapped; catalogue() relies on that to skip header and rule rows.
    if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') return cell.substr(1, cell.size() - 2);
    return "";
}

struct CatalogueRow {
    std::string tool, command;
};

// The rows between the catalogue markers: tool in the first cell, example
// command in the last, both in backquotes.
std::vector<CatalogueRow> catalogue() {
    std::vector<CatalogueRow> rows;
    bool inside = false;
    for (const std::string& line : lines_of(readme())) {
        // Both marker lines are tested before the row check, and since neither starts with |,
        // neither is read as a row.
        if (line.find("<!-- catalogue -->") != std::string::npos) inside = true;
        if (line.find("<!-- /catalogue -->") != std::string::npos) inside = false;
        if (!inside || line.empty() || line[0] != '|') continue;
        const auto cells = split_cells(line);
        // Rows with fewer than three cells are skipped; when a row has more, the last cell still
        // holds the command.
        if (cells.size() < 3) continue;
        const std::string tool = unquote_code(cells[0]);
        const std::string command = unquote_code(cells.back());
        if (tool.empty() || command.empty()) continue;  // header and rule rows
        rows.push_back({tool, command});
    }
    return rows;
}

// The fenced block that follows the marker line.
std::string fenced_block(const std::string& marker) {
    const auto lines = lines_of(readme());
    // Uses the first line holding the marker, skips to the next line starting with ```, then
    // collects lines up to the closing fence, leaving both fences out. A marker with no fence
    // after it gives empty, and a fence that never closes takes the rest of the file.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(marker) == std::string::npos) continue;
        std::size_t j = i + 1;
        while (j < lines.size() && lines[j].rfind("```", 0) != 0) ++j;
        std::string block;
        for (++j; j < lines.size() && lines[j].rfind("```", 0) != 0; ++j) block += lines[j] + "\n";
        return block;
    }
    return "";
}

// ---- tests

TEST(Docs, EveryToolHasAPageAndEveryPageATool) {
    const auto tools = built_tools();
    // An empty tool list fails here, because the loops below would otherwise pass with nothing to
    // check.
    ASSERT_FALSE(tools.empty()) << "no tool built in " << TOOL_DIR;
    const auto names = pages("1");
    const std::set<std::string> tool_set(tools.begin(), tools.end()), page_set(names.begin(), names.end());
    // Checks both directions: every tool has a page and every page has a tool; the library page
    // must also exist.
    for (const auto& t : tools) EXPECT_TRUE(page_set.count(t)) << "no page man/" << t << ".1";
    for (const auto& p : names) EXPECT_TRUE(tool_set.count(p)) << "man/" << p << ".1 has no built tool";
    EXPECT_TRUE(fs::exists(man_dir / "maplib.3")) << "no man/maplib.3";
}

// The parameter is a page file name such as darken.1 or maplib.3.
class PageTest : public testing::TestWithParam<std::string> {};

std::vector<std::string> all_pages() {
    std::vector<std::string> files;
    for (const auto& n : pages("1")) files.push_back(n + ".1");
    for (const auto& n : pages("3")) files.push_back(n + ".3");
    return files;
}

std::vector<std::string> tool_pages() { return pages("1"); }

TEST_P(PageTest, RendersWithoutWarnings) {
    const std::string file = (man_dir / GetParam()).string();
    ASSERT_TRUE(have_program("groff")) << "groff is needed (Debian package groff-base)";
    // groff -ww turns on all warnings and -z discards the output, so anything printed is a warning
    // or an error; mandoc's lint runs as well when it is installed.
    Result r = run_program("groff", {"-man", "-ww", "-z", file});
    EXPECT_EQ(r.status, 0) << GetParam();
    EXPECT_EQ(r.err + r.out, "") << GetParam();
    if (have_program("mandoc")) {
        r = run_program("mandoc", {"-T", "lint", "-W", "warning", file});
        EXPECT_EQ(r.err + r.out, "") << GetParam();
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageTest, testing::ValuesIn(all_pages()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string n = param.param;
                             // Test names are the file names with dots turned into underscores,
                             // since gtest parameter names may hold only letters, digits and
                             // underscores.
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

class ToolPageTest : public testing::TestWithParam<std::string> {};

TEST_P(ToolPageTest, HasTheSectionsTitleNameAndReferences) {
    const std::string tool = GetParam();
    const Page p = read_page((man_dir / (tool + ".1")).string());
    std::string upper = tool;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string first;
    // The first line that is not a roff comment must be the .TH line, with the tool name in upper
    // case and the suite's fixed fields.
    for (const auto& line : p.lines)
        if (line.rfind(".\\\"", 0) != 0 && line.rfind("'\\\"", 0) != 0) {
            first = line;
            break;
        }
    EXPECT_EQ(first, ".TH " + upper + " 1 2026-12-13 maptools \"maptools manual\"");

    // The sections a reader expects, in this order; others may come between.
    const std::vector<std::string> required = {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES",
                                               "SEE ALSO"};
    // Counts how far the page's sections get through required as a subsequence. With NAME,
    // SYNOPSIS, DESCRIPTION, OPTIONS, EXIT STATUS, EXAMPLES and SEE ALSO the count reaches 6,
    // while swapping two required sections stops it short.
    std::size_t at = 0;
    for (const auto& s : p.sections)
        if (at < required.size() && s == required[at]) ++at;
    EXPECT_EQ(at, required.size()) << tool << ": sections are " << testing::PrintToString(p.sections);
    // OPTIONS is optional, but when present it must sit between DESCRIPTION and EXIT STATUS; pos
    // gives a section's index, or the number of sections for a name not found.
    if (std::find(p.sections.begin(), p.sections.end(), "OPTIONS") != p.sections.end()) {
        const auto pos = [&](const std::string& s) {
            return std::find(p.sections.begin(), p.sections.end(), s) - p.sections.begin();
        };
        EXPECT_LT(pos("DESCRIPTION"), pos("OPTIONS")) << tool;
        EXPECT_LT(pos("OPTIONS"), pos("EXIT STATUS")) << tool;
    }

    const std::string name = section_text(p.body.count("NAME") ? p.body.at("NAME") : std::vector<std::string>{});
    // rfind at 0 tests for a prefix, so NAME must read "tool - ...".
    EXPECT_EQ(name.rfind(tool + " - ", 0), 0u) << tool << ": NAME reads \"" << name << "\"";

    // SEE ALSO: the library page, and every command a tool of the suite or a
    // program of the system.
    const std::string see = section_text(p.body.count("SEE ALSO") ? p.body.at("SEE ALSO") : std::vector<std::string>{});
    EXPECT_NE(see.find("maplib(3)"), std::string::npos) << tool << ": SEE ALSO reads \"" << see << "\"";
    // SEE ALSO is read as comma-separated entries like "darken(1)". Entries without a parenthesis,
    // and entries in any section other than 1, are not checked.
    std::istringstream refs(see);
    for (std::string ref; std::getline(refs, ref, ',');) {
        ref = trim(ref);
        const auto paren = ref.find('(');
        if (paren == std::string::npos) continue;
        const std::string target = trim(ref.substr(0, paren));
        const std::string section = ref.substr(paren + 1, ref.find(')') - paren - 1);
        if (section != "1") continue;
        // A section 1 reference passes if the suite has a page or a built tool of that name, or if
        // the system has that program.
        const bool ours = fs::exists(man_dir / (target + ".1")) || fs::exists(tool_path(target));
        EXPECT_TRUE(ours || have_program(target))
            << tool << ": SEE ALSO names " << ref << ", neither a tool of the suite nor a program here";
    }
}

TEST_P(ToolPageTest, SynopsisIsTheUsageText) {
    const std::string tool = GetParam();
    // Skips rather than fails when the tool is not built or none of usage_line's tries prints a
    // usage line. Otherwise the rendered SYNOPSIS must hold "tool " followed by the printed usage,
    // both with blanks collapsed.
    if (!fs::exists(tool_path(tool))) GTEST_SKIP() << tool << " is not built";
    const Page p = read_page((man_dir / (tool + ".1")).string());
    const std::string usage = usage_line(tool);
    if (usage.empty()) GTEST_SKIP() << tool << " printed no usage text for a wrong command line";
    const std::string synopsis =
        section_text(p.body.count("SYNOPSIS") ? p.body.at("SYNOPSIS") : std::vector<std::string>{});
    EXPECT_NE(synopsis.find(tool + " " + usage), std::string::npos)
        << tool << ": the tool prints \"" << tool << " " << usage << "\"; SYNOPSIS reads \"" << synopsis << "\"";
}

// Every .EX/.EE line of the page is a command; they run in order as one script.
TEST_P(ToolPageTest, ExamplesRun) {
    const std::string tool = GetParam();
    const Page p = read_page((man_dir / (tool + ".1")).string());
    std::string script;
    int commands = 0;
    bool inside = false;
    for (const auto& line : p.lines) {
        // Lines from .EX up to .EE are examples. Roff comments there are skipped, any other
        // request fails the test, and lines that are empty after resolving escapes are not
        // counted.
        if (line.rfind(".EX", 0) == 0) {
            inside = true;
            continue;
        }
        if (line.rfind(".EE", 0) == 0) {
            inside = false;
            continue;
        }
        if (!inside || line.rfind(".\\\"", 0) == 0) continue;
        ASSERT_FALSE(!line.empty() && (line[0] == '.' || line[0] == '\''))
            << tool << ": a request inside an example block: " << line;
        std::string command;
        // unroff throws on escapes it cannot read, which fails the page here instead of running a
        // mangled command.
        ASSERT_NO_THROW(command = unroff(line)) << tool;
        if (trim(command).empty()) continue;
        script += command + "\n";
        ++commands;
    }
    ASSERT_GT(commands, 0) << tool << ": no example command in .EX/.EE";
    TempDir dir;
    // All commands of a page run as one script in a fresh folder of inputs, so a later example can
    // use a file made by an earlier one.
    write_inputs(dir.path());
    const Result r = run_script(dir.path(), script);
    EXPECT_EQ(r.status, 0) << tool << ": " << describe(r, script);
}

// Each test is named after its tool.
INSTANTIATE_TEST_SUITE_P(Pages, ToolPageTest, testing::ValuesIn(tool_pages()),
                         [](const testing::TestParamInfo<std::string>& param) { return param.param; });
// Keeps an empty page list, such as when there is no man folder, from being reported as a failure
// of its own; the first Docs test still fails when no tool is built.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ToolPageTest);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PageTest);

// The roff reading itself, on lines whose reading is known.
TEST(Docs, RoffReading) {
    // Pins down unroff, section_text and macro_args on lines with known readings, so a change in
    // how roff is read shows up here first.
    EXPECT_EQ(unroff("darken 0.5 photo.ppm \\- \\-verbose \\e\\(aqx\\(aq \\&./a \\fBb\\fR"),
              "darken 0.5 photo.ppm - -verbose \\'x' ./a b");
    EXPECT_EQ(unroff("a\\[dq]b\\[rs]c\\f(CWd\\fP"), "a\"b\\cd");
    EXPECT_THROW(unroff("x \\*(Tm"), std::runtime_error);
    EXPECT_THROW(unroff("x \\(zz"), std::runtime_error);
    EXPECT_EQ(section_text({".B darken", "dimfactor", ".RI [ ppmfile ]", ".OP \\-l #"}),
              "darken dimfactor [ppmfile] [-l #]");
    EXPECT_EQ(macro_args(" \"a \"\"b\"\" c\" d  e"), (std::vector<std::string>{"a \"b\" c", "d", "e"}));
}

TEST(Readme, CatalogueNamesEveryToolOnce) {
    const auto rows = catalogue();
    ASSERT_FALSE(rows.empty()) << "no catalogue rows between <!-- catalogue --> and <!-- /catalogue -->";
    std::map<std::string, int> seen;
    for (const auto& r : rows) ++seen[r.tool];
    // Each built tool must have exactly one catalogue row, and each row must name a built tool.
    for (const auto& t : built_tools()) EXPECT_EQ(seen[t], 1) << t << " in the README catalogue";
    // Below, padding the command with spaces means the tool name matches only as a whole word,
    // including as the first or last word.
    for (const auto& [t, n] : seen) EXPECT_TRUE(fs::exists(tool_path(t))) << "the catalogue names " << t << ", not a built tool";
    // each example uses the tool of its row
    for (const auto& r : rows)
        EXPECT_NE((" " + r.command + " ").find(" " + r.tool + " "), std::string::npos)
            << r.tool << ": its example is \"" << r.command << "\"";
}

TEST(Readme, CatalogueExamplesRun) {
    const auto rows = catalogue();
    ASSERT_FALSE(rows.empty());
    std::string script;
    // Examples run in catalogue order as one script, so a row may use what an earlier row made.
    for (const auto& r : rows) script += r.command + "\n";
    TempDir dir;
    write_inputs(dir.path());
    const Result r = run_script(dir.path(), script);
    EXPECT_EQ(r.status, 0) << describe(r, script);
}

TEST(Readme, ChainsRun) {
    // The block after the chains marker runs as one script over the standard inputs.
    const std::string script = fenced_block("<!-- tested: chains");
    ASSERT_FALSE(trim(script).empty()) << "no block after <!-- tested: chains";
    TempDir dir;
    write_inputs(dir.path());
    const Result r = run_script(dir.path(), script);
    EXPECT_EQ(r.status, 0) << describe(r, script);
}

// The xargs -P example converts a folder of GIFs: every GIF gives the file a
// run of the same chain on it alone gives.
TEST(Readme, ParallelExampleConvertsAFolderOfGifs) {
    const std::string script = fenced_block("<!-- tested: parallel");
    ASSERT_NE(script.find("xargs"), std::string::npos) << "no xargs block after <!-- tested: parallel";
    ASSERT_NE(script.find("-P"), std::string::npos) << script;

    TempDir dir;
    fs::create_directory(dir.file("gifs"));
    // Distinct pictures: the same sample with other tables, made with the
    // format builders so no converter is needed.
    using testing_formats::Palette;
    std::vector<std::string> names;
    // Makes six GIFs, 30 pixels wide and 20 to 25 high, each with its own 16-colour table and
    // stripe pattern. Every table value stays in 0 to 255; blue drops no lower than 255 - 135 - 5
    // = 115.
    for (int k = 0; k < 6; ++k) {
        Palette table;
        for (int i = 0; i < 16; ++i) table.push_back({(i * 16 + k * 40) % 256, (i * 11 + k * 70) % 256, (255 - i * 9 - k) % 256});
        std::vector<int> indices;
        for (int y = 0; y < 20 + k; ++y)
            for (int x = 0; x < 30; ++x) indices.push_back((x / (k + 2) + y) % 16);
        const std::string name = "scan " + std::to_string(k);  // a blank in the name must not break it
        write_file(dir.file("gifs/" + name + ".gif"), testing_formats::gif_file(30, 20 + k, table, indices));
        names.push_back(name);
    }
    const Result r = run_script(dir.path(), script);
    ASSERT_EQ(r.status, 0) << describe(r, script);

    // Find what the block made: one output per GIF, named after it.
    std::map<std::string, std::string> made;
    // Any regular file that is not a GIF counts as an output, keyed by its stem; scripts live
    // outside dir, so they are not counted.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file() && e.path().extension() != ".gif") made[e.path().stem().string()] = e.path().string();
    ASSERT_EQ(made.size(), names.size()) << "outputs: " << testing::PrintToString(made);
    // Each output again from the block's per-file command run on its GIF
    // alone, in a folder of the same shape.
    const auto q = script.find("sh -c '");
    ASSERT_NE(q, std::string::npos) << "the block runs no sh -c '...': " << script;
    // The per-file command is the text between "sh -c '" and the next single quote; 7 is the
    // length of that prefix.
    const std::string each = script.substr(q + 7, script.find('\'', q + 7) - q - 7);
    for (const auto& n : names) {
        ASSERT_TRUE(made.count(n)) << "no output for " << n << ".gif";
        TempDir alone;
        // A fresh folder gets the same directory tree, including any output folder the script
        // created, and then receives only this one GIF.
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            if (e.is_directory())
                fs::create_directories(alone.path() / fs::relative(e.path(), dir.path()));
        fs::copy_file(dir.file("gifs/" + n + ".gif"), alone.file("gifs/" + n + ".gif"));
        // set -- puts the GIF's path in $1, quoted because the name holds a blank, and the
        // per-file command then runs on it alone.
        const std::string one = "set -- 'gifs/" + n + ".gif'\n" + each + "\n";
        const Result a = run_script(alone.path(), one);
        ASSERT_EQ(a.status, 0) << describe(a, one);
        const fs::path again = alone.path() / fs::relative(made[n], dir.path());
        ASSERT_TRUE(fs::exists(again)) << one;
        EXPECT_FALSE(read_file(made[n]).empty()) << n;
        // Byte equality shows that running the files side by side changed nothing; the non-empty
        // check keeps two empty files from passing.
        EXPECT_TRUE(read_file(made[n]) == read_file(again.string())) << n << ": the parallel run made other bytes";
    }
}

// The gallery script makes the committed pictures again; the tools that
// seed from the clock are left out of the comparison.
TEST(Gallery, ScriptReproducesThePictures) {
    const fs::path committed = source_dir / "docs" / "gallery";
    ASSERT_TRUE(fs::is_directory(committed));
    ASSERT_TRUE(have_program("convert")) << "ImageMagick's convert is needed";
    TempDir out;
    // gallery.sh gets the output folder and TOOL_DIR. The new PNG names must equal the committed
    // set, and the committed files must stay under 1,000,000 bytes together and number at least
    // two.
    const Result r = run_program("bash", {(source_dir / "docs" / "gallery.sh").string(), out.path(), TOOL_DIR});
    ASSERT_EQ(r.status, 0) << r.err;

    std::set<std::string> old_names, new_names;
    std::uintmax_t total = 0;
    for (const auto& e : fs::directory_iterator(committed))
        if (e.path().extension() == ".png") {
            old_names.insert(e.path().filename().string());
            total += fs::file_size(e.path());
        }
    for (const auto& e : fs::directory_iterator(out.path()))
        if (e.path().extension() == ".png") new_names.insert(e.path().filename().string());
    EXPECT_EQ(old_names, new_names);
    EXPECT_LT(total, 1000000u) << "the gallery is " << total << " bytes";
    EXPECT_GE(old_names.size(), 2u);

    int compared = 0;
    for (const auto& n : old_names) {
        if (!new_names.count(n)) continue;
        // Pictures whose names start with scatter, jitterrows or grain are left out of the
        // comparison.
        if (n.rfind("scatter", 0) == 0 || n.rfind("jitterrows", 0) == 0 || n.rfind("grain", 0) == 0) continue;
        // Both PNGs are decoded to 8-bit PPM on standard output, so pixels are compared rather
        // than PNG encodings, which may differ.
        const Result a = run_program("convert", {(committed / n).string(), "-depth", "8", "ppm:-"});
        const Result b = run_program("convert", {out.file(n), "-depth", "8", "ppm:-"});
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_FALSE(a.out.empty());
        EXPECT_TRUE(a.out == b.out) << n << " differs from what docs/gallery.sh makes now";
        ++compared;
    }
    // At least one picture must be compared, so skipping every name cannot pass.
    EXPECT_GT(compared, 0);
}

}  // namespace
