#pragma once
// The header lines that HTML pages declare in their meta tags, collected
// over the client's life and read like a response's entity lines.

#include "http/entity_header_info.h"

class TKvMetaHTTPEquiv : public TKvEntityHeaderInfo {};
