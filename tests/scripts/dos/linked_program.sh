#!/bin/sh
echo "linked program says $1"
