// Pages as web files: the HTML, CSS and JavaScript of a page are files of
// their own (src/viewer/page/), embedded into the program at build time
// (cmake/web_files.cmake) with the SHA-256 digest of each.  A page is put
// together here: its style sheets and scripts go inline, and its
// content-security policy allows exactly those, by digest, and nothing else
// (no network, no other script or style, no inline event handler), so that
// a slip in escaping the page's data could not run anything.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace landloom {

// One embedded web file: its name, its exact bytes, and "sha256-" with the
// base64 digest of those bytes, as a policy names it.
struct web_file {
  const char* name;
  std::string_view text;
  const char* sha256;
};

// The page's parts.  The HTML holds each of the comments <!--@policy@-->
// (in <head>, before any style), <!--@styles@-->, <!--@data@--> and
// <!--@scripts@--> once; the data (JSON) becomes the text of
// <script id="map-data" type="application/json">, which runs nothing, and
// the scripts run in their order.
struct page_parts {
  const web_file* html = nullptr;
  std::vector<const web_file*> styles;
  std::vector<const web_file*> scripts;
  std::string data;
};

// The content-security policy of a page with these styles and scripts.
std::string page_policy(const page_parts& parts);

// The whole page.
std::string assemble_page(const page_parts& parts);

// JSON text safe inside a <script> element: '<' only occurs inside strings,
// where its escape means the same, so no "</script" can end the element.
std::string script_safe(const std::string& json_text);

}  // namespace landloom
