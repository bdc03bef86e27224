// NineProducts: a release of four products whose packages the journey serves and five whose packages
// the server does not have, each in the VST3 and AU formats, with the engine of the journey catalogue.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "sdk/src/common/util/utf.h"
#include "tests/app/fixture_catalogue.h"
#include "tests/support/journey_server.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

struct NineProducts {
    struct Product {
        std::string id;
        std::wstring name;
        bool served;
    };

    static const std::vector<Product>& products() {
        static const std::vector<Product> list{
            {"g1", L"Good Chorus", true},   {"g2", L"Good Delay", true},     {"g3", L"Good Echo", true},
            {"g4", L"Good Flanger", true},  {"f1", L"Failing Amp", false},   {"f2", L"Failing Bass", false},
            {"f3", L"Failing Comp", false}, {"f4", L"Failing Drive", false}, {"f5", L"Failing EQ", false},
        };
        return list;
    }

    static std::string fileName(const Product& product) { return "P" + product.id; }
    static std::string packageName(const Product& product) { return fileName(product) + "-2.0.0.zip"; }

    static std::string index() {
        std::string plugins =
            R"({"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": )"
            R"("Anvilbase-2.0.0.zip", "tagLine": "The engine", "formats": ["anvilbase"]})";
        for (const Product& product : products()) {
            plugins += R"(, {"id": ")" + product.id + R"(", "displayName": ")" + wideToUtf8(product.name) +
                       R"(", "fileName": ")" + fileName(product) + R"(", "packageMac": ")" +
                       packageName(product) + R"(", "tagLine": "A product", "formats": ["vst3", "au"]})";
        }
        return R"({"releases": [{"version": "131072", "date": "1650000000", "notes": "Nine\n* products",)"
               R"( "plugins": [)" +
               plugins + "]}]}";
    }

    // The index, and the packages of the served products with `answer` made from their bytes; the
    // others answer 404. The engine's package, which a first run installs before the products, answers
    // after a pause: a failure cancels only what is queued, and by then the window has queued every
    // product of the run.
    template <typename Answer>
    static void serve(JourneyServer& server, Answer answer) {
        server.scripted().setFallback(JourneyServer::cataloguePath("index.json"),
                                      ScriptedAnswer::ok(index()));
        TempFolder folder("qm-nine-products-");
        FixtureCatalogue::writePackages(folder.path());
        ScriptedAnswer engine = ScriptedAnswer::ok(readFileText(folder.path() / "Anvilbase-2.0.0.zip"));
        engine.headDelay = std::chrono::milliseconds(300);
        server.scripted().setFallback(JourneyServer::cataloguePath("Anvilbase-2.0.0.zip"), std::move(engine));
        for (const Product& product : products()) {
            const std::string file = packageName(product);
            if (!product.served) {
                server.scripted().setFallback(JourneyServer::cataloguePath(file),
                                              ScriptedAnswer::withStatus(404, "missing"));
                continue;
            }
            FixtureCatalogue::pluginPackage(folder.path() / file, fileName(product), "2.0.0");
            server.scripted().setFallback(JourneyServer::cataloguePath(file),
                                          answer(readFileText(folder.path() / file)));
        }
    }
};

}  // namespace qm::test
