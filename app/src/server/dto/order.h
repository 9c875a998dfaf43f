#pragma once

// An order of the back office. Filled in by the domain model; the bus and the order cache only
// pass it along so far.
class Order
{
};
