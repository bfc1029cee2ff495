#pragma once

#include <array>
#include <string_view>

#include "conventions/text.h"
#include "generator/configuration.h"
#include "generator/count_formatting.h"
#include "generator/header_templates.h"

namespace zul {

// The seven rows of one header, in code page 437 with the colour codes as plain text.
using HeaderRows = std::array<Text, kHeaderRowCount>;

// The rows of directory i's header, into `rows` in place of what they held (a run makes
// one header after another in the same rows, which keeps their memory): the templates with
// the titles, the directory's number and description, the counts, the date and the colour
// codes placed into them.
void BuildHeader(const Configuration& configuration, int i, const CountTexts& counts,
                 std::string_view date, HeaderRows& rows);

}  // namespace zul
