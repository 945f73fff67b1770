% ballnear
