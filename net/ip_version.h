#pragma once

// Address family of a connection.
enum class TKvIPVersion { Kv_IPv4, Kv_IPv6 };
