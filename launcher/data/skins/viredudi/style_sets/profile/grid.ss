name
	DIALOG_PROFILE_GRID
image_filename
	
image_path
	$HERE
grid_no_scrollbar
	1
cell_left_gap
	2
cell_right_gap
	2
y_spacing
	2
