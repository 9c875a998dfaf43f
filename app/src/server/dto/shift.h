#pragma once

// A till shift. Filled in by the domain model.
class Shift
{
};
