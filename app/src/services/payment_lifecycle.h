#pragma once

// One step of a card payment's life, announced by the card-payment bridges.
struct PaymentLifecycleEvent
{
};
