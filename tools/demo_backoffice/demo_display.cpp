/*
 * Registers one GET answer per seed file on the fake server, with status 200 and its type.
 */
#include "demo_display.h"

#include "fake_back_office.h"

namespace demo {

void serveSeedFiles(testing_support::FakeBackOffice &server, const DemoSeed &seed)
{
    for (const SeedFile &file : seed.files) {
        server.on("GET", file.path,
            testing_support::FakeResponse::text(file.body, 200, file.contentType));
    }
}

} // namespace demo
