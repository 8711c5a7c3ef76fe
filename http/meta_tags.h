#pragma once
// Header lines declared in HTML: the "http-equiv" meta tags of a page's
// head part.

#include <string_view>

#include "http/header_list.h"

// Scans `page` and appends a line "name: content" for every meta tag whose
// first attribute is http-equiv, in the head part of the page.
void ScanMetaTags(std::string_view page, TKvHeaderList& lines);
