#pragma once
// The lower folder of the layer check's fixture.
struct Base {};
