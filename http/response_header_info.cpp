/*
 * Sets a response's header fields to an HTML page in ISO-8859-1 until a head arrives, then refills
 * them from its header lines, with the entity fields filled first through the base class.
 */
#include "http/response_header_info.h"

TKvResponseHeaderInfo::TKvResponseHeaderInfo() {
  ContentType = "text/html";
  CharSet = "ISO-8859-1";
}

void TKvResponseHeaderInfo::FillFromHeaders() {
  TKvEntityHeaderInfo::FillFromHeaders();
  Location = HeaderLines.ValueOf("Location");
  Server = HeaderLines.ValueOf("Server");
  ProxyConnection = HeaderLines.ValueOf("Proxy-Connection");
  // Both challenge lists are emptied before each fill, so values left from an earlier head do not
  // stay.
  WWWAuthenticate.Clear();
  HeaderLines.AllValuesOf("WWW-Authenticate", WWWAuthenticate);
  ProxyAuthenticate.Clear();
  HeaderLines.AllValuesOf("Proxy-Authenticate", ProxyAuthenticate);
  AcceptRanges = HeaderLines.ValueOf("Accept-Ranges");
}
