#pragma once

// A customer record. Filled in by the domain model.
class Customer
{
};
