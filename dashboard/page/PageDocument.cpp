/*
 * Writes the fixed HTML around a page's two JSON blocks straight to the stream, so the calls must
 * come in the order beginSummary, beginDetail, end, with one JSON value written after each of the
 * first two.
 */
#include "dashboard/page/PageDocument.hpp"

#include "dashboard/page/PageAssets.hpp"

namespace qddash {

PageDocument::PageDocument(std::ostream& out) : out_(out)
{
}

void PageDocument::beginSummary()
{
    // The policy's hashes cover the exact text between the tags, so pageStyle and pageScript must
    // stand there with nothing added around them, not even a newline.
    out_ << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src '" << pageScriptHash
         << "'; style-src '" << pageStyleHash << "'; img-src data:; base-uri 'none'; form-action 'none'\">\n"
         << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         << "<title>qd-dashboard</title>\n<style>" << pageStyle << "</style>\n</head>\n<body>\n"
         << "<noscript>This page is drawn by its script; allow scripts for this file to see it.</noscript>\n"
         << "<main id=\"page\"></main>\n<script type=\"application/json\" id=\"page-summary\">";
}

void PageDocument::beginDetail()
{
    out_ << "</script>\n<script>" << pageScript << "</script>\n<script type=\"application/json\" id=\"page-detail\">";
}

void PageDocument::end()
{
    out_ << "</script>\n</body>\n</html>\n";
}

} // namespace qddash
