// Putting a page together from its embedded web files.
#include "viewer/web_page.h"

#include <cstdio>
#include <cstdlib>

namespace landloom {

namespace {

// Replaces the one occurrence of `mark` in `page`; a template without it is
// a fault of the build (the web file was edited without its marks).
void fill_mark(std::string& page, const char* html_name, const std::string& mark, const std::string& text) {
  std::size_t at = page.find(mark);
  if (at == std::string::npos || page.find(mark, at + 1) != std::string::npos) {
    std::fprintf(stderr, "landloom-view: %s must hold %s exactly once\n", html_name, mark.c_str());
    std::abort();
  }
  page.replace(at, mark.size(), text);
}

std::string digests(const std::vector<const web_file*>& files) {
  std::string text;
  for (const web_file* f : files) text += std::string(" '") + f->sha256 + "'";
  return files.empty() ? " 'none'" : text;
}

}  // namespace

std::string page_policy(const page_parts& parts) {
  return "default-src 'none'; script-src" + digests(parts.scripts) + "; style-src" + digests(parts.styles) +
         "; base-uri 'none'; form-action 'none'";
}

std::string script_safe(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 64);
  std::size_t from = 0;
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', from)) {
    out.append(text, from, at - from);
    out += "\\u003c";
    from = at + 1;
  }
  out.append(text, from, std::string::npos);
  return out;
}

std::string assemble_page(const page_parts& parts) {
  std::string styles, scripts;
  for (const web_file* f : parts.styles) styles.append("<style>").append(f->text).append("</style>\n");
  for (const web_file* f : parts.scripts) scripts.append("<script>").append(f->text).append("</script>\n");
  std::string page(parts.html->text);
  fill_mark(page, parts.html->name, "<!--@policy@-->",
            "<meta http-equiv=\"Content-Security-Policy\" content=\"" + page_policy(parts) + "\">");
  fill_mark(page, parts.html->name, "<!--@styles@-->", styles);
  fill_mark(page, parts.html->name, "<!--@scripts@-->", scripts);
  // The data last: its text may hold anything, marks included.
  fill_mark(page, parts.html->name, "<!--@data@-->",
            "<script id=\"map-data\" type=\"application/json\">" + script_safe(parts.data) + "</script>");
  return page;
}

}  // namespace landloom
