#pragma once

#include "demo_seed.h"

namespace testing_support {
class FakeBackOffice;
}

namespace demo {

// Serves the seed's files (the customer display's welcome images) at their paths, each with its
// content type.
void serveSeedFiles(testing_support::FakeBackOffice &server, const DemoSeed &seed);

} // namespace demo
