// snprintf_s against glibc's snprintf on a typical log line and on plain text; the XML DOM library and the
// framework's XML parser against libxml2 on a document of about 1 MB, parsing and writing.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "bench_main.h"
#include "brinx/xml/XML.h"
#include "qen_xml.h"
#include "qorsecure/securec.h"

namespace {

using velkaro::bench::pair;

// Formats read through volatile pointers, so that the compiler cannot turn snprintf of a literal into a copy.
const char* volatile g_logFormat = "[%s][T:%lu][%s:%d] session %u connected to %s:%d in %d ms";
// 84 characters without a conversion, so the case shows the cost of scanning and copying literal
// text alone.
const char* volatile g_plainFormat =
    "the projection session is connected and the screen is being shared with the room now";

void formatCases() {
    pair(
        "format.log_line",
        [](benchmark::State& state) {
            char out[512];
            for (auto _ : state) {
                // The third argument allows 511 characters, which leaves the last byte for the
                // terminator. The format is read at run time, so the compiler can't check the
                // arguments against it: the eight values have to keep the order and types of its
                // conversions, such as unsigned long for %lu.
                snprintf_s(out, sizeof out, sizeof out - 1, g_logFormat, "2026-12-17 22:00:00.123", 140234UL,
                           "session.cpp", 321, 42u, "192.0.2.10", 443, 12);
                benchmark::DoNotOptimize(out);
            }
        },
        [](benchmark::State& state) {
            char out[512];
            for (auto _ : state) {
                snprintf(out, sizeof out, g_logFormat, "2026-12-17 22:00:00.123", 140234UL, "session.cpp", 321, 42u,
                         "192.0.2.10", 443, 12);
                benchmark::DoNotOptimize(out);
            }
        });
    pair(
        "format.plain_text",
        [](benchmark::State& state) {
            char out[512];
            for (auto _ : state) {
                snprintf_s(out, sizeof out, sizeof out - 1, g_plainFormat);
                benchmark::DoNotOptimize(out);
            }
        },
        [](benchmark::State& state) {
            char out[512];
            for (auto _ : state) {
                snprintf(out, sizeof out, g_plainFormat);
                benchmark::DoNotOptimize(out);
            }
        });
}

// About 1 MB of nested elements with attributes and text.
const std::string& document() {
    // Built on the first call and kept, so both sides of a pair parse the same text.
    static const std::string text = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rooms>\n";
        // The size is tested before each room and rooms are added whole, so the text ends a little
        // above 1,000,000 bytes and stays well formed.
        for (int i = 0; s.size() < 1000000; ++i) {
            s += "  <room id=\"" + std::to_string(i) + "\" name=\"Room " + std::to_string(i) +
                 "\" floor=\"3\">\n    <terminal address=\"192.0.2." + std::to_string(i % 250) +
                 "\" port=\"443\">Conference terminal</terminal>\n    <note>Projection allowed</note>\n  </room>\n";
        }
        s += "</rooms>\n";
        return s;
    }();
    return text;
}

void xmlCases() {
    // Handed to pair as its last argument, so that these cases report milliseconds.
    auto ms = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); };
    pair(
        "xml.dom.parse.1mb",
        [](benchmark::State& state) {
            for (auto _ : state) {
                QEN_XML_NODE_S* doc = nullptr;
                // SkipWithError doesn't end a range-for loop over state by itself, hence the
                // return.
                if (QEN_XML_Parse(document().c_str(), &doc) != QEN_XML_OK) return state.SkipWithError("parse failed");
                // Freeing belongs to the timed pass on both sides, so the figure covers building
                // and releasing the tree.
                QEN_XML_FreeNode(doc);
            }
        },
        [](benchmark::State& state) {
            for (auto _ : state) {
                xmlDocPtr doc =
                    xmlReadMemory(document().data(), static_cast<int>(document().size()), nullptr, nullptr, 0);
                xmlFreeDoc(doc);
            }
        },
        ms);
    pair(
        "xml.dom.write.1mb",
        [](benchmark::State& state) {
            // Parsed once, before the loop, so that only writing is timed; the tree is freed after
            // the loop because each pass reads it.
            QEN_XML_NODE_S* doc = nullptr;
            if (QEN_XML_Parse(document().c_str(), &doc) != QEN_XML_OK) return state.SkipWithError("parse failed");
            for (auto _ : state) {
                char* out = nullptr;
                QEN_XML_Transform(doc, &out);
                // Each pass gets a new buffer, which goes back through the library's own free
                // function, as the peer's goes back through xmlFree. Both are timed.
                QEN_XML_FreeMem(out);
            }
            QEN_XML_FreeNode(doc);
        },
        [](benchmark::State& state) {
            xmlDocPtr doc = xmlReadMemory(document().data(), static_cast<int>(document().size()), nullptr, nullptr, 0);
            for (auto _ : state) {
                xmlChar* out = nullptr;
                int n = 0;
                xmlDocDumpMemory(doc, &out, &n);
                xmlFree(out);
            }
            xmlFreeDoc(doc);
        },
        ms);
    pair(
        "xml.framework.parse.1mb",
        [](benchmark::State& state) {
            for (auto _ : state) {
                // A new parser for each pass, so its construction and destruction are timed, as
                // making and freeing the document is for libxml2.
                brinx::xml::XMLParser parser;
                parser.parse(brinx::istr(document()));
                benchmark::DoNotOptimize(&parser);
            }
        },
        [](benchmark::State& state) {
            for (auto _ : state) {
                xmlDocPtr doc =
                    xmlReadMemory(document().data(), static_cast<int>(document().size()), nullptr, nullptr, 0);
                xmlFreeDoc(doc);
            }
        },
        ms);
}

}  // namespace

int main(int argc, char** argv) {
    // Does libxml2's global setup here, so that the first measured parse doesn't include it.
    xmlInitParser();
    formatCases();
    xmlCases();
    const int rc = velkaro::bench::runAll(argc, argv);
    // Releases libxml2's global memory, so it has to follow the last case; the exit code is kept
    // in rc meanwhile.
    xmlCleanupParser();
    return rc;
}
