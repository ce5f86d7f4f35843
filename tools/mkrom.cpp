// Placeholder until the generator arrives.
int main() { return 1; }
