// Generates the demo songs (not written yet).
int main() { return 0; }
