// Cost of reading the settings: parsing a 1 MiB settings document into a Configuration (tree building,
// text conversion and applying the values) against a bare expat parse of the same bytes, in one run.
#include "app/Configuration.h"
#include "bench/BenchTiming.h"
#include "foundation/XMLNode.h"

#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <expat.h>
#include <string>

using Bench::Now;
using Bench::Seconds;

namespace {

Windows::ServiceSpecification Service(int i)
{
    wchar_t name[32];
    wchar_t display[64];
    wchar_t machine[32];
    std::swprintf(name, 32, L"Service%05d", i);
    // One in ten display names is not ASCII, as on localized systems.
    std::swprintf(display, 64, i % 10 == 0 ? L"Dienst f\u00fcr Aufgabe %05d" : L"Background task %05d", i);
    std::swprintf(machine, 32, i % 3 == 0 ? L"" : L"HOST-%03d", i % 1000);
    return Windows::ServiceSpecification(name, display, machine);
}

// The largest document of this shape that the import limit allows.
std::string SettingsDocument(size_t limit)
{
    Vantrel::Configuration configuration;
    Vantrel::ServiceGroup group;
    std::string document;
    configuration.toXml(document);
    size_t count = 0;
    for (size_t step = 4096; step > 0; step /= 2) {
        for (;;) {
            group.services.clear();
            for (size_t i = 0; i < count + step; ++i)
                group.services.push_back(Service(static_cast<int>(i)));
            configuration.setGroup(group);
            std::string candidate;
            configuration.toXml(candidate);
            if (candidate.size() > limit)
                break;
            count += step;
            document.swap(candidate);
        }
    }
    return document;
}

template <typename Body> double Time(Body&& body)
{
    LARGE_INTEGER start = Now();
    body();
    return Seconds(start, Now());
}

} // namespace

int main()
{
    const std::string document = SettingsDocument(1048576);
    // The three measurements take turns, and each keeps its best run: on a busy machine the best runs are
    // the ones that were not interrupted, and taking turns exposes all three to the same conditions.
    const int runs = 40;
    bool expatOk = true;
    size_t services = 0;
    auto bareExpat = [&] {
        XML_Parser parser = XML_ParserCreate(nullptr);
        expatOk &=
            XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(parser);
    };
    auto treeOnly = [&] {
        XML::Node root;
        root.parse(document);
    };
    auto parseAndApply = [&] {
        Vantrel::Configuration configuration;
        configuration.fromXml(document);
        services = configuration.groups().empty() ? 0 : configuration.groups()[0].services.size();
    };
    double expat = 1e9, tree = 1e9, apply = 1e9;
    for (int run = 0; run < runs; ++run) {
        expat = std::min(expat, Time(bareExpat));
        tree = std::min(tree, Time(treeOnly));
        apply = std::min(apply, Time(parseAndApply));
    }

#ifdef NDEBUG
    std::printf("optimized build\n");
#else
    std::printf("unoptimized build: the program's code runs without optimization, expat is optimized\n");
#endif
    std::printf("settings document: %zu bytes, %zu services%s\n", document.size(), services,
                expatOk ? "" : " (expat FAILED)");
    std::printf("bare expat parse:        %8.2f ms\n", expat * 1e3);
    std::printf("tree (XML::Node::parse): %8.2f ms  (%.2fx expat)\n", tree * 1e3, tree / expat);
    std::printf("parse + apply (fromXml): %8.2f ms  (%.2fx expat)\n", apply * 1e3, apply / expat);
    std::printf("ratio parse+apply / bare expat: %.2f (goal <= 4)\n", apply / expat);
    return expatOk && services > 0 ? 0 : 1;
}
