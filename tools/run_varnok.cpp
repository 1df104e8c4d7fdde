// Placeholder until the tool is built.
int main() { return 1; }
