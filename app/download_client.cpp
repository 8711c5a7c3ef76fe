/*
 * Gives a download client its options, body bound, cleared proxy port and authentication, and
 * default request headers. The content length and every content-range field get -1, and ranges
 * count in bytes.
 */
#include "app/download_client.h"

#include "http/custom_http.h"
#include "http/request_header_info.h"

void ConfigureDownloadClient(TKvHTTP& client) {
  client.HTTPOptions = {TKvHTTPOption::hoForceEncodeParams};
  client.AllowCookies = true;
  client.MaxBodySize = kLargestProgram;
  client.ProxyParams.ProxyPort = 0;
  client.ProxyParams.BasicAuthentication = false;
  TKvHTTPRequest& request = client.Request();
  request.Accept = kDefaultAccept;
  request.UserAgent = kDefaultUserAgent;
  request.BasicAuthentication = false;
  request.SetContentLength(-1);
  request.ContentRangeEnd = -1;
  request.ContentRangeStart = -1;
  request.ContentRangeInstanceLength = -1;
  request.Ranges.Units = "bytes";
}
