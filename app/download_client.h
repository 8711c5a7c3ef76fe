#pragma once
// The download client as the main window's layout stores it. The window and
// the fetch tool configure their clients with it, so that both behave alike.

class TKvHTTP;

// Applies the stored settings; they are the values a client has after
// construction, so applying them changes nothing.
void ConfigureDownloadClient(TKvHTTP& client);
