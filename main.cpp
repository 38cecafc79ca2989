#include "halvok-kx.hpp"

int main() { return halvok::run(); }
