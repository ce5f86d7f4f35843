// Placeholder until the entry arrives.
int main() { return 0; }
