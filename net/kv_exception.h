#pragma once
// The root of every failure of the transport and the HTTP client.

#include "rtl/exception.h"

class EKvException : public Exception {
 public:
  using Exception::Exception;
};
