#pragma once
// Failures of the HTTP client's records: addresses and Internet dates.

#include "net/kv_exception.h"

// An address that cannot be composed: "Protocol field is empty" or "Host
// field is empty".
class EKvURIException : public EKvException {
 public:
  using EKvException::EKvException;
};

// The system gave no time-zone information while a date was converted.
class EKvFailedToRetreiveTimeZoneInfo : public EKvException {
 public:
  EKvFailedToRetreiveTimeZoneInfo() : EKvException("Failed attempting to retrieve time zone information.") {}
};
