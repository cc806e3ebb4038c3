// Older keyword reader of the Mantel section, for the older project reader: "keyword =" tokens, the numeric keywords
// and the list of YMatrixLabels read from their lines by the run's readers of them, matrices read by the run's
// reader of the section's matrices, inline or in a file.
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "foundation/paths.h"
#include "foundation/errors.h"
#include "foundation/lexer.h"
#include "project/section_io.h"
#include "project/token_sections.h"
#include "settings/settings.h"
#include "project/mantel.h"

namespace {

const char* const settings_name = "Mantel::get_settings( ifstream& ifs)";
const char* const content_name = "Mantel::read_id_content()";

bool same(const my_string& a, const char* b) { return std::strcmp(a.text, b) == 0; }

// A numeric keyword as the section's line reader reads its line, the value into `value`: the token reader reads it
// by that rule, so that both read one value or refuse it at its line alike.
RunKeyword number_keyword(Mantel::NumberKeyword keyword, int& value)
{
    return {Mantel::keyword_name(keyword), [keyword, &value](const my_string& text, int line) {
                return Mantel::read_number_line(text, line, keyword, content_name, value);
            }};
}

}  // namespace

int Mantel::get_settings(std::istream& in)
{
    // A numeric keyword's line without "=" is refused as the run refuses it: it gives no value.
    int value = 0;
    const WithoutEqual number_without_equal = without_equal_as_the_run(
        {number_keyword(NumberKeyword::MatrixSize, value), number_keyword(NumberKeyword::MatrixNumber, value)});
    if (!read_section_keywords(
            in, Section::MANTEL, settings_name, {WARNING, 23}, {ERROR, 24},
            [&](const my_string& keyword) { return read_id_content(in, keyword) != 0; }, number_without_equal))
        return 0;
    if (MatrixNumber == 0) {
        MatrixNumber = matrices_read;
    } else if (MatrixNumber != matrices_read) {
        message_log.print_message(ERROR, settings_name, 186);
        return 0;
    }
    return 1;
}

int Mantel::read_id_content(std::istream& in, const my_string& keyword)
{
    if (same(keyword, "ymatrix")) {
        my_string type;
        if (!get_quoted_as_the_run(in, type)) return 0;
        type.to_lower();
        int k = 0;
        while (k < ymatrix_type_count && !same(type, ymatrix_types[k].text)) ++k;
        if (k == ymatrix_type_count) {
            message_log.print_message(ERROR, content_name, 59);
            return 0;
        }
        YMatrixType = type;
        matrices_read = same(type, "custom") ? 0 : 1;
        return 1;
    }

    int line = 0;
    if (same(keyword, "matrixsize")) {
        int size = 0;
        if (!read_keyword_as_the_run(in, number_keyword(NumberKeyword::MatrixSize, size), line)) return 0;
        // Each matrix is made when its rows are read, so memory follows the data rather than the size announced;
        // labels of another size no longer fit.
        X1.resize(0);
        X2.resize(0);
        CustomY.resize(0);
        if (size != MatrixSize) {
            delete[] YMatrixLabels;
            YMatrixLabels = nullptr;
        }
        MatrixSize = size;
        return 1;
    }

    if (same(keyword, "matrixnumber")) {
        return read_keyword_as_the_run(in, number_keyword(NumberKeyword::MatrixNumber, MatrixNumber), line);
    }

    if (same(keyword, "ymatrixlabels")) {
        // Read by the line reader's rule, over the lines of the list: quoted labels or words.
        delete[] YMatrixLabels;
        YMatrixLabels = nullptr;
        line = line_at(in);
        std::string rest;
        std::getline(in, rest);
        my_string text(("YMatrixLabels = " + line_text(rest)).c_str());
        int at = line;
        return read_as_the_run(nullptr, at, [&] { return read_ymatrix_labels(in, text, line); });
    }

    if (same(keyword, "distmatmantel")) {
        ++matrices_read;
        TriMat* target = matrices_read == 1 ? &CustomY : matrices_read == 2 ? &X1 : matrices_read == 3 ? &X2 : nullptr;
        if (!target) return 1;
        if (MatrixSize == 0) {
            message_log.print_message(ERROR, content_name, 14);
            return 0;
        }
        const int c = next_visible(in);
        if (c == EOF) return 0;
        if (is_token_alnum(c)) {
            my_string file_name;
            if (!read_extern_value(in, {content_name, false, 21, 20, 19}, file_name)) return 0;
            const int quote = file_name.find_char('"');
            if (quote >= 0) file_name.erase(quote, file_name.length - quote);
            message_log.print_message(INFO, content_name, 17);
            my_string path;
            std::ifstream external;
            if (build_extern_path(file_name, path)) open_extern_input(external, path.text);
            if (!external.is_open() || !read_MatrixData(external, *target, path.text)) {
                message_log.print_message(ERROR, content_name, 18);
                return 0;
            }
            return 1;
        }
        if (c != '{') {
            message_log.print_message(ERROR, content_name, 21);
            return 0;
        }
        in.get();
        return read_matrix_block(in, content_name, [&](std::istream& rows, const char* file) {
            return read_MatrixData(rows, *target, file);
        });
    }

    if (same(keyword, "usedymatrixlabels")) {
        int c = in.get();
        while (c != EOF && c != '{' && c != '\n') c = in.get();
        if (c == EOF) {
            message_log.print_message(ERROR, content_name, 50);
            return 0;
        }
        my_string label;
        while (next_visible_past_notes(in) != EOF && get_quoted_as_the_run(in, label)) UsedLabels.Add(label);
        if (in.peek() == '}') {
            in.get();
            skip_line(in);  // the run reads nothing after the list's closing brace on its line
        }
        return 1;
    }

    message_log.print_message(ERROR, content_name, 22);
    return 0;
}

int Mantel::read_MatrixData(std::istream& in, TriMat& target, const char* file)
{
    // In the project the block's lines follow the line of its "{".
    int line = file ? 0 : line_at(in) - 1;
    return read_as_the_run(file, line, [&] { return newReadmatrixData(in, target, file ? 1 : 0, line); });
}

int Mantel::build_extern_path(const my_string& name, my_string& path)
{
    return token_extern_path(profile.RunSettings ? profile.RunSettings->ResultFolder : nullptr, name, path);
}
