name
	DIALOG_PROFILE_GRID_REPORT
image_filename
	
image_path
	$HERE
cell_left_gap
	2
cell_right_gap
	2
y_spacing
	2
