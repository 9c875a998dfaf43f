#pragma once

// A deal of the menu. Filled in by the domain model.
class Deal
{
};
